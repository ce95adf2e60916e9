# The program's own message boxes and the dialog's high-DPI scale, under a
# private Xvfb, driven by xdotool.
add_test(NAME e2e.message_box COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/message_box_e2e.sh)
set_tests_properties(e2e.message_box PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
