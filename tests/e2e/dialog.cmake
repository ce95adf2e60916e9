# The settings dialog under a real X server, driven by xdotool.
add_test(NAME e2e.dialog
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/dialog_e2e.sh $<TARGET_FILE:lumivanta>)
set_tests_properties(e2e.dialog PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
