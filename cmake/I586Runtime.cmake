# The Windows programs run on any Pentium-class (i586) processor: our code is compiled for it
# (the toolchain file), and so is every part of the toolchain's prebuilt runtime that ends up in
# them: i586-runtime.sh rebuilds those members from Debian's sources into this build tree, as a
# step of the build (the target i586_runtime, before every link; again when the script, the
# compiler or the copy of the sources changes). Every link searches that folder first, and
# writes a map beside the program for the instruction-set check.
#
# GCC's sources come from the installed gcc-N-source. mingw-w64's come from a local copy:
# MBT_MINGW_SOURCE_DIR, else the cache that the one step needing the network fills, the target
# fetch-mingw-sources (cmake/fetch-mingw-sources.sh, apt-get source), which the rebuild runs
# itself where that cache is empty. Given MBT_MINGW_SOURCE_DIR, configuring and building never
# touch the network.
set(MBT_I586_RUNTIME ${CMAKE_BINARY_DIR}/i586-runtime)
set(MBT_MINGW_SOURCE_DIR "" CACHE PATH
    "A local copy of Debian's sources of the installed mingw-w64: an unpacked `apt-get source mingw-w64` tree, or a folder with its .dsc and tarballs (empty: the fetch-mingw-sources step's cache)")

execute_process(COMMAND dpkg-query -W -f=\${source:Version} mingw-w64-common
                OUTPUT_VARIABLE mbt_mingw_version RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR mbt_mingw_version STREQUAL "")
  message(FATAL_ERROR "mingw-w64-common is not installed (bash scripts/deps.sh wine)")
endif()
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache_home $ENV{XDG_CACHE_HOME})
else()
  set(cache_home $ENV{HOME}/.cache)
endif()
set(MBT_MINGW_SOURCE_CACHE ${cache_home}/${MBT_NAME}/mingw-w64-${mbt_mingw_version} CACHE INTERNAL
    "Where the fetch-mingw-sources step puts mingw-w64's sources")
set(fetch_script ${CMAKE_CURRENT_LIST_DIR}/fetch-mingw-sources.sh)
add_custom_target(fetch-mingw-sources
  COMMAND bash ${fetch_script} ${MBT_MINGW_SOURCE_CACHE}
  COMMENT "Fetching mingw-w64 ${mbt_mingw_version}'s sources into ${MBT_MINGW_SOURCE_CACHE}"
  VERBATIM)
if(MBT_MINGW_SOURCE_DIR STREQUAL "")
  set(mingw_source ${MBT_MINGW_SOURCE_CACHE})
  set(mingw_fetch 1)
else()
  get_filename_component(mingw_source ${MBT_MINGW_SOURCE_DIR} ABSOLUTE)
  set(mingw_fetch 0)
endif()

# What the rebuild is made from, in a file that changes only when it does: the copy of the
# sources and the compiler's own account of itself.
set(script ${CMAKE_CURRENT_LIST_DIR}/i586-runtime.sh)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE compiler_version)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/i586-runtime.inputs
     CONTENT "${mingw_source} ${mbt_mingw_version}\n${compiler_version}" @ONLY)
get_filename_component(compiler ${CMAKE_CXX_COMPILER} REALPATH)
set(stamp_file ${MBT_I586_RUNTIME}/lib/stamp)
add_custom_command(
  OUTPUT ${stamp_file}
  COMMAND ${CMAKE_COMMAND} -E env MBT_MINGW_CXX=${CMAKE_CXX_COMPILER}
          MBT_MINGW_SOURCE=${mingw_source} MBT_MINGW_FETCH=${mingw_fetch}
          bash ${script} ${MBT_I586_RUNTIME}
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp_file}
  DEPENDS ${script} ${compiler} ${CMAKE_BINARY_DIR}/i586-runtime.inputs
  COMMENT "Rebuilding the runtime's members for i586 in ${MBT_I586_RUNTIME}"
  VERBATIM)
add_custom_target(i586_runtime DEPENDS ${stamp_file})

add_link_options("-Wl,-Map=$<TARGET_PROPERTY:NAME>.map")

# mbt_relink_on_runtime(DIR): every program under DIR is linked after the runtime is rebuilt and
# the build's time stamp is taken (SourceDateEpoch.cmake), and again whenever either changes; it finds crt2.o and crt2u.o (-B) and the archives (-L) there ahead
# of the toolchain's own. The folder is named relative to where the link runs: ld orders the
# import tables by the names of the archives they come from, so an absolute path would make the
# program depend on where the build tree is (one under /tmp sorts before /usr/lib, one under
# /work after it).
function(mbt_relink_on_runtime dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${target} i586_runtime mbt_epoch)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${stamp_file} ${MBT_EPOCH_FILE})
      if(CMAKE_GENERATOR MATCHES "Ninja")
        set(link_dir ${CMAKE_BINARY_DIR})  # Ninja links from the top of the build tree
      else()
        get_target_property(link_dir ${target} BINARY_DIR)
      endif()
      file(RELATIVE_PATH lib ${link_dir} ${MBT_I586_RUNTIME}/lib)
      target_link_options(${target} PRIVATE -B${lib}/ -L${lib})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    mbt_relink_on_runtime(${subdir})
  endforeach()
endfunction()
