# Faults from outside: special files as the settings file in every mode,
# writers killed at random moments, and sizes over the drawing surface limit.
add_executable(settings_writer ${CMAKE_CURRENT_SOURCE_DIR}/settings_writer.cpp)
target_link_libraries(settings_writer PRIVATE lumivanta_saver)

foreach(name nonregular_files killed_writers)
  add_test(NAME e2e.settings.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/settings_${name}.sh)
  set_tests_properties(e2e.settings.${name} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 150
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;WRITER=$<TARGET_FILE:settings_writer>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()

add_test(NAME e2e.host.surface_limit COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_surface_limit.sh)
set_tests_properties(e2e.host.surface_limit PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
