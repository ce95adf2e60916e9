# Running short of address space, and a storm of SIGUSR1 at a display
# drawing on worker threads (also run under ThreadSanitizer).
foreach(name out_of_memory signal_storm)
  add_test(NAME e2e.host.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_${name}.sh)
  set_tests_properties(e2e.host.${name} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
