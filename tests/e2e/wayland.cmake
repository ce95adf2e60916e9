# Under sway's headless back end: the harness itself, and the X11 host
# through XWayland. wl_pointer_probe (a virtual pointer and a watching
# window) needs wayland-scanner, libwayland-client, wayland-protocols and a C
# compiler for the generated protocol code; without them it is not built and
# the tests skip.
pkg_check_modules(WL_CLIENT IMPORTED_TARGET wayland-client)
pkg_check_modules(WL_SCANNER wayland-scanner)
pkg_check_modules(WL_PROTOCOLS wayland-protocols)
include(CheckLanguage)
check_language(C)
set(WL_POINTER_PROBE "")
if(WL_CLIENT_FOUND AND WL_SCANNER_FOUND AND WL_PROTOCOLS_FOUND AND CMAKE_C_COMPILER)
  enable_language(C)
  pkg_get_variable(wl_scanner wayland-scanner wayland_scanner)
  pkg_get_variable(wl_protocols_dir wayland-protocols pkgdatadir)
  set(wl_gen ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  set(wl_sources "")
  foreach(xml ${CMAKE_CURRENT_SOURCE_DIR}/protocols/wlr-virtual-pointer-unstable-v1.xml
              ${wl_protocols_dir}/stable/xdg-shell/xdg-shell.xml)
    get_filename_component(base ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${wl_gen}/${base}-client-protocol.h ${wl_gen}/${base}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${wl_gen}
      COMMAND ${wl_scanner} client-header ${xml} ${wl_gen}/${base}-client-protocol.h
      COMMAND ${wl_scanner} private-code ${xml} ${wl_gen}/${base}-protocol.c
      DEPENDS ${xml}
      VERBATIM)
    list(APPEND wl_sources ${wl_gen}/${base}-client-protocol.h ${wl_gen}/${base}-protocol.c)
  endforeach()
  add_executable(wl_pointer_probe ${CMAKE_CURRENT_SOURCE_DIR}/wl_pointer_probe.cpp ${wl_sources})
  target_include_directories(wl_pointer_probe PRIVATE ${wl_gen})
  target_link_libraries(wl_pointer_probe PRIVATE PkgConfig::WL_CLIENT)
  set(WL_POINTER_PROBE "$<TARGET_FILE:wl_pointer_probe>")
endif()

add_test(NAME e2e.wayland.harness COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland_harness.sh)
add_test(NAME e2e.wayland.xwayland_fullscreen COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland_xwayland.sh)
set_tests_properties(e2e.wayland.harness e2e.wayland.xwayland_fullscreen PROPERTIES
  LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 90
  ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;WL_POINTER=${WL_POINTER_PROBE};HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")

# The display itself under sway, one case a test (see wayland_show.sh).
foreach(case two_outputs held_modifier background hotplug xdg_shell gl window same_frames)
  add_test(NAME e2e.wayland.${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland_show.sh ${case})
  set_tests_properties(e2e.wayland.${case} PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 90
    ENVIRONMENT "LUMIVANTA=$<TARGET_FILE:lumivanta>;PROBE=$<TARGET_FILE:host_x_probe>;WL_POINTER=${WL_POINTER_PROBE};HOST_E2E_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
