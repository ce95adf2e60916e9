# xscreensaver's settings pane: every widget's command-line options take the
# same effect as its value in the settings file. Needs no display.
add_test(NAME e2e.pane.options COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/pane_options.sh)
set_tests_properties(e2e.pane.options PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PANE_XML=${PROJECT_SOURCE_DIR}/data/lumivanta.xml")
