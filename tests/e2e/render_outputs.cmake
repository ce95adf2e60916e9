# The outputs of headless runs: links and special files at their names,
# killed runs, a full disk, pipes whose reader stops or leaves (no X server).
add_test(NAME e2e.render.outputs COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_outputs.sh)
set_tests_properties(e2e.render.outputs PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
