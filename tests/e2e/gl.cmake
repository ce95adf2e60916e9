# The GL device on Mesa: headless frames through OpenGL and OpenGL ES, the
# forced device's failure, and the display windows under a private Xvfb.
foreach(name render windows)
  add_test(NAME e2e.gl.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gl_${name}.sh)
  set_tests_properties(e2e.gl.${name} PROPERTIES
    LABELS "e2e;gl" SKIP_RETURN_CODE 77 TIMEOUT 90
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
