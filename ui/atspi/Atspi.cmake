# The report on the AT-SPI2 bus: a module that the program loads only once its picture is on the
# screen and a bus can be reached, so that a launch without one loads none of ATK's, GLib's or
# D-Bus's libraries. at-spi2-core's atk-bridge puts our ATK objects on the bus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atk-bridge-2.0 atk glib-2.0)
find_package(Threads REQUIRED)

add_library(project1_atspi MODULE atspi/atspi_bridge.cpp)
target_link_libraries(project1_atspi PRIVATE ui_platform PkgConfig::ATSPI Threads::Threads)
set_target_properties(project1_atspi PROPERTIES
  PREFIX "" OUTPUT_NAME project1-atspi LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
add_dependencies(ui_window project1_atspi)

# Beside the Wayland backend, below the package's own folder.
set(atspi_module_dir ${CMAKE_INSTALL_LIBDIR}/${MBT_NAME}/backends)
file(RELATIVE_PATH atspi_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${atspi_module_dir})
target_compile_definitions(ui_window PRIVATE MBT_ATSPI_MODULE="project1-atspi.so"
                                             MBT_ATSPI_MODULE_DIR="${atspi_from_bin}")
install(TARGETS project1_atspi LIBRARY DESTINATION ${atspi_module_dir} COMPONENT window)
