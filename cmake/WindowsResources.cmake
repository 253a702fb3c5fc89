# The Windows programs' resources: each program's .rc in res/, with the version information of
# res/version.rc filled from the project's one version and LICENSE's copyright line.
include(License)
configure_file(${PROJECT_SOURCE_DIR}/res/version.h.in ${PROJECT_BINARY_DIR}/res/version.h @ONLY)

# mbt_windows_resources(TARGET RC [FILE...]): compiles res/RC into TARGET; the FILEs it takes in
# (beside version.rc) rebuild it when they change.
function(mbt_windows_resources target rc)
  set(source ${PROJECT_SOURCE_DIR}/res/${rc})
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/res)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${ARGN} ${PROJECT_SOURCE_DIR}/res/version.rc ${PROJECT_BINARY_DIR}/res/version.h)
endfunction()

# mbt_icon_of_sizes(ICO SIZE...): ICO, an icon of every SIZE rendered from res/project1.svg
# (the drawing the Linux icons and MAINICON.ico are rendered from) by res/make_icon.py.
find_program(RSVG_CONVERT rsvg-convert)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
function(mbt_icon_of_sizes ico)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "The icons are drawn with rsvg-convert (Debian package librsvg2-bin; "
                        "scripts/deps.sh wine installs it)")
  endif()
  set(svg ${PROJECT_SOURCE_DIR}/res/project1.svg)
  list(JOIN ARGN ", " sizes)
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/res/make_icon.py ${svg} ${ico} ${ARGN}
    DEPENDS ${svg} ${PROJECT_SOURCE_DIR}/res/make_icon.py
    COMMENT "Drawing ${ico} at ${sizes} pixels" VERBATIM)
endfunction()
