# The Wayland backend: a module that the program loads only when it opens on Wayland, so that the
# X11 path loads none of its libraries. The protocols' code is generated from wayland-protocols'
# XML at build time.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon libdecor-0)
pkg_get_variable(wayland_protocols wayland-protocols pkgdatadir)
pkg_get_variable(wayland_scanner wayland-scanner wayland_scanner)
if(NOT wayland_protocols OR NOT wayland_scanner)
  message(FATAL_ERROR "The Wayland backend needs wayland-protocols and wayland-scanner "
                      "(or configure with -DMBT_WAYLAND=OFF)")
endif()

# For mbt_wayland_protocol, called from other folders too (the tests' key sender).
set(wayland_protocols ${wayland_protocols} CACHE INTERNAL "wayland-protocols' XML")
set(wayland_scanner ${wayland_scanner} CACHE INTERNAL "wayland-scanner")
set(protocol_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
# mbt_wayland_protocol(XML SOURCES_VAR): the client header and code of the protocol in XML (a
# path under wayland-protocols' folder, or an absolute one), made in the calling folder's
# wayland-protocols/ and appended to SOURCES_VAR.
function(mbt_wayland_protocol xml sources_var)
  set(protocol_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  if(NOT IS_ABSOLUTE ${xml})
    set(xml ${wayland_protocols}/${xml})
  endif()
  get_filename_component(name ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${protocol_dir}/${name}-client-protocol.h ${protocol_dir}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol_dir}
    COMMAND ${wayland_scanner} client-header ${xml} ${protocol_dir}/${name}-client-protocol.h
    COMMAND ${wayland_scanner} private-code ${xml} ${protocol_dir}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  set(${sources_var} ${${sources_var}} ${protocol_dir}/${name}-client-protocol.h
      ${protocol_dir}/${name}-protocol.c PARENT_SCOPE)
endfunction()

set(protocol_sources "")
foreach(xml stable/xdg-shell/xdg-shell.xml unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
            stable/viewporter/viewporter.xml unstable/xdg-output/xdg-output-unstable-v1.xml)
  mbt_wayland_protocol(${xml} protocol_sources)
endforeach()

add_library(project1_wayland MODULE wayland/wl_display.cpp wayland/wl_toplevel.cpp
                                    wayland/wl_outputs.cpp wayland/wl_input.cpp
                                    wayland/wl_clipboard.cpp
                                    wayland/wl_message_box.cpp ${protocol_sources})
target_include_directories(project1_wayland PRIVATE ${protocol_dir})
# The picture's drawing (TSurface) and the message box's are the program's own, exported from it
# for the module.
target_link_libraries(project1_wayland PRIVATE ui_platform PkgConfig::WAYLAND)
set_target_properties(project1_wayland PROPERTIES
  PREFIX "" OUTPUT_NAME project1-wayland LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
target_link_options(ui_window INTERFACE "LINKER:--export-dynamic-symbol=_ZN8platform8TSurface*"
                    "LINKER:--export-dynamic-symbol=_ZNK8platform8TSurface*"
                    "LINKER:--export-dynamic-symbol=_ZN8platform11message_box*")
add_dependencies(ui_window project1_wayland)
target_compile_definitions(project1_wayland PRIVATE MBT_APP_ID="${MBT_APP_ID}")

# A folder below the package's own, where ldconfig has no business.
set(wayland_module_dir ${CMAKE_INSTALL_LIBDIR}/${MBT_NAME}/backends)
file(RELATIVE_PATH module_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${wayland_module_dir})
target_compile_definitions(ui_window PRIVATE MBT_WAYLAND_MODULE="project1-wayland.so"
                                             MBT_WAYLAND_MODULE_DIR="${module_from_bin}")
install(TARGETS project1_wayland LIBRARY DESTINATION ${wayland_module_dir} COMPONENT window)
