# The --fps line in a display window under a private Xvfb.
add_test(NAME e2e.host.fps COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_fps.sh)
set_tests_properties(e2e.host.fps PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
