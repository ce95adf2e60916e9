# Headless runs with video files, signals and their messages (no X server),
# and the frame-time summary of a display run (under Xvfb).
foreach(name files signal cli display_stats)
  add_test(NAME e2e.video.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/video_${name}.sh)
  set_tests_properties(e2e.video.${name} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
