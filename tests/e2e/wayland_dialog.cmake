# The settings dialog and the message boxes on Wayland through SDL's wayland
# driver, under sway's headless back end without XWayland, driven by wtype
# and wl_pointer_probe (from wayland.cmake; without it the test skips).
if(NOT DEFINED WL_POINTER_PROBE)
  set(WL_POINTER_PROBE "")
endif()
add_test(NAME e2e.wayland.dialog COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland_dialog.sh)
set_tests_properties(e2e.wayland.dialog PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 90
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;WL_POINTER=${WL_POINTER_PROBE};HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
