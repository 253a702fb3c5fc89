# The Windows programs' resources: each program's .rc in res/, with the version information of
# res/version.rc filled from the project's one version and LICENSE's copyright line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE mbt_license)
if(NOT mbt_license MATCHES "(Copyright \\(c\\) [^\n]+)\n")
  message(FATAL_ERROR "LICENSE: no copyright line")
endif()
set(mbt_copyright ${CMAKE_MATCH_1})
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
