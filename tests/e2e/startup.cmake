# Runs that cannot start: a display name that reaches no server, windows
# that cannot be drawn into. Under a private Xvfb per test.
foreach(name no_display pseudocolor)
  add_test(NAME e2e.host.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_${name}.sh)
  set_tests_properties(e2e.host.${name} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
