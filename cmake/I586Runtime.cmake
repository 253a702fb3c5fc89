# The Windows programs run on any Pentium-class (i586) processor: our code is compiled for it
# (the toolchain file), and so is every part of the toolchain's prebuilt runtime that ends up in
# them (i586-runtime.sh rebuilds those members from Debian's sources into this build tree, once;
# again when the script or the compiler changes). Every link searches that folder first, and
# writes a map beside the program for the instruction-set check.
set(MBT_I586_RUNTIME ${CMAKE_BINARY_DIR}/i586-runtime)
set(script ${CMAKE_CURRENT_LIST_DIR}/i586-runtime.sh)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE compiler_version)
file(SHA256 ${script} script_hash)
string(SHA256 stamp "${script_hash}${compiler_version}")
set(stamp_file ${MBT_I586_RUNTIME}/lib/stamp)
set(built "")
if(EXISTS ${stamp_file})
  file(READ ${stamp_file} built)
endif()
if(NOT built STREQUAL stamp)
  message(STATUS "Rebuilding the runtime's members for i586 in ${MBT_I586_RUNTIME}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MBT_MINGW_CXX=${CMAKE_CXX_COMPILER}
                          bash ${script} ${MBT_I586_RUNTIME} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "i586-runtime.sh failed: the runtime could not be rebuilt for i586")
  endif()
  file(WRITE ${stamp_file} "${stamp}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
# -B: crt2.o and crt2u.o; -L: the archives, ahead of the toolchain's own.
add_link_options(-B${MBT_I586_RUNTIME}/lib/ -L${MBT_I586_RUNTIME}/lib
                 "-Wl,-Map=$<TARGET_PROPERTY:NAME>.map")

# mbt_relink_on_runtime(DIR): every program under DIR links again when the runtime is rebuilt.
function(mbt_relink_on_runtime dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MBT_I586_RUNTIME}/lib/stamp)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    mbt_relink_on_runtime(${subdir})
  endforeach()
endfunction()
