# The screen-saver host under a private Xvfb per test: full screen, preview,
# --root with signals, bad windows, keys held at the start and the command line
# without a display.
add_executable(host_x_probe ${CMAKE_CURRENT_SOURCE_DIR}/host_x_probe.cpp)
target_link_libraries(host_x_probe PRIVATE PkgConfig::X11 PNG::PNG)

foreach(name cli fullscreen monitors preview root bad_window depth16 present held_key)
  add_test(NAME e2e.host.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_${name}.sh)
  set_tests_properties(e2e.host.${name} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
