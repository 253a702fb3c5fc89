# What `cmake --install` lays down beside the programs, and the Debian packages CPack builds
# from it: cpureport, the text twin, and motherboard-test, the window. One build, two CPack
# components, so that the packages are written into the build tree by the same CMake that knows
# what each file is; debhelper would want a debian/ directory and write them beside the source.

# What the window needs that no library link shows: a face with Hangul for its title, and on
# Wayland a libdecor plugin for its title bar. Alternatives in Debian's syntax, the first the
# one apt takes where the release has it.
set(MBT_HANGUL_FONT_DEPENDS "fonts-nanum | fonts-noto-cjk | fonts-unfonts-core | fonts-baekmuk"
    CACHE STRING "The window package's dependency on a face with Hangul, for its title")
set(MBT_LIBDECOR_PLUGIN_DEPENDS "libdecor-0-plugin-1-gtk | libdecor-0-plugin-1"
    CACHE STRING "The window package's dependency on a libdecor plugin, for its title bar")

set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(pkg_sources ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_files)  # what the build makes for the install, in the target below

# The Debian revision comes from the changelog's newest entry, which must be of this version.
file(STRINGS ${pkg_sources}/changelog pkg_newest LIMIT_COUNT 1)
if(NOT pkg_newest MATCHES "^${MBT_NAME} \\(([^)-]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the first line is no Debian changelog entry")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, the project "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

# gzip -9n, as Debian wants manual pages and changelogs: no name, no time stamp. The source is
# left as it is: it may be a file the configure step wrote, which the build must not change.
function(mbt_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set(pkg_files ${pkg_files} ${output} PARENT_SCOPE)
endfunction()

# The copyright file, machine-readable, from LICENSE: its holders, then its text as the Expat
# licence (Debian's name for MIT).
include(License)
set(license_holders ${mbt_license_holders})
set(license_text "${mbt_license_notice}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
set(MBT_COPYRIGHT_SOURCE "")
if(MBT_HOMEPAGE)
  set(MBT_COPYRIGHT_SOURCE "Source: ${MBT_HOMEPAGE}\n")
endif()
configure_file(${pkg_sources}/copyright.in ${pkg_out}/copyright @ONLY)
mbt_gzip(${pkg_sources}/changelog ${pkg_out}/changelog.Debian.gz)

# Each package's own copy of both, in /usr/share/doc/PACKAGE, and its lintian overrides: the
# first upload closes no bug until the intent to package it is filed, whose number a packager
# then gives the changelog's entry.
function(mbt_package_docs component package)
  install(FILES ${pkg_out}/copyright ${pkg_out}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  file(WRITE ${pkg_out}/lintian/${package}
       "# No intent-to-package bug is filed yet: a packager adds (Closes: #N) on filing one.\n"
       "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${pkg_out}/lintian/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${component})
endfunction()

function(mbt_man_page page component)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.in ${pkg_out}/man/${page} @ONLY)
  mbt_gzip(${pkg_out}/man/${page} ${pkg_out}/man/${page}.gz)
  set(pkg_files ${pkg_files} PARENT_SCOPE)
  install(FILES ${pkg_out}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
endfunction()

mbt_man_page(cpureport.1 cpureport)
mbt_package_docs(cpureport cpureport)

set(CPACK_DEBIAN_CPUREPORT_PACKAGE_NAME cpureport)
set(CPACK_DEBIAN_CPUREPORT_DESCRIPTION "identify the x86 processor, as text
cpureport asks the processor with the CPUID instruction and prints a fixed
report of 21 or 24 lines: the vendor, the signature fields (stepping, model,
family, processor type), the brand index, the CLFLUSH line size, the logical
processor count and the initial APIC ID, the serial number, MMX, FXSAVE and
FXRSTOR, SSE and SSE2, the extended leaves and the brand string.

It can also record the CPUID leaves it reads in the raw format of the cpuid
tool and report a processor from such a recording, so that a bug report
carries its own test case.")

if(TARGET Project1)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "The icons are drawn with rsvg-convert (Debian package librsvg2-bin; "
                        "scripts/deps.sh build installs it)")
  endif()
  # Every size of the icon theme from the one drawing, which MAINICON.ico is drawn from too.
  set(icon_svg ${PROJECT_SOURCE_DIR}/res/project1.svg)
  set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${pkg_out}/icons/${size}x${size}/${MBT_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg} VERBATIM)
    list(APPEND pkg_files ${png})
    install(FILES ${png} DESTINATION ${icon_theme}/${size}x${size}/apps COMPONENT window)
  endforeach()
  install(FILES ${icon_svg} DESTINATION ${icon_theme}/scalable/apps RENAME ${MBT_APP_ID}.svg
          COMPONENT window)

  # The desktop entry, the icon and the AppStream component share the one ID, which is also the
  # window's Wayland app id, so that a desktop matches the window to its entry and icon.
  configure_file(${pkg_sources}/desktop-entry.in ${pkg_out}/${MBT_APP_ID}.desktop @ONLY)
  install(FILES ${pkg_out}/${MBT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT window)
  set(MBT_HOMEPAGE_XML "")
  if(MBT_HOMEPAGE)
    string(CONCAT MBT_HOMEPAGE_XML
           "  <url type=\"homepage\">${MBT_HOMEPAGE}</url>\n"
           "  <screenshots>\n"
           "    <screenshot type=\"default\">\n"
           "      <caption>The report window on a virtual AMD processor</caption>\n"
           "      <image>${MBT_HOMEPAGE}docs/window.png</image>\n"
           "    </screenshot>\n"
           "  </screenshots>\n")
  endif()
  configure_file(${pkg_sources}/metainfo.xml.in ${pkg_out}/${MBT_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${pkg_out}/${MBT_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  mbt_man_page(${MBT_COMMAND}.1 window)
  mbt_package_docs(window ${MBT_NAME})

  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${MBT_NAME})
  set(CPACK_DEBIAN_WINDOW_DESCRIPTION "identify the x86 processor, in a window
${MBT_COMMAND} opens one window that asks the processor with the CPUID
instruction and shows a fixed report of 21 or 24 lines, yellow labels and
white values on blue: the vendor, the signature fields (stepping, model,
family, processor type), the brand index, the CLFLUSH line size, the logical
processor count and the initial APIC ID, the serial number, MMX, FXSAVE and
FXRSTOR, SSE and SSE2, the extended leaves and the brand string.

The report is drawn once, when the window opens. Ctrl+C copies it as text.")
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
  # The faces the window draws with; fontconfig finds them by name, so no library depends on
  # them and dpkg-shlibdeps cannot see them. The Hangul one is for the title, which the window
  # manager or libdecor draws in whatever face fontconfig gives it: without one it is boxes.
  set(mbt_window_depends "fonts-wine, ${MBT_HANGUL_FONT_DEPENDS}")
  # On Wayland the compositor may draw no decorations (GNOME): libdecor's plugin draws them, and
  # without one the window has no title bar at all (it cannot be moved or closed with the
  # mouse), so a plugin is a dependency: the GTK one, like every other window on GNOME, where
  # the release has it (Debian 13), else any (Debian 12's cairo one).
  if(TARGET project1_wayland)
    string(APPEND mbt_window_depends ", ${MBT_LIBDECOR_PLUGIN_DEPENDS}")
  endif()
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "${mbt_window_depends}")
  # The same report as text, for scripts and bug reports; the window does not need it.
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS cpureport)
endif()

add_custom_target(packaging_files ALL DEPENDS ${pkg_files})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A package for each component that has install rules, even where a build has only cpureport's
# (CPack would then make one package of everything, under no component's name).
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
set(CPACK_PACKAGE_NAME ${MBT_NAME})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MBT_MAINTAINER})
if(MBT_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MBT_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Reproducible packages: CPack takes every file time in them from SOURCE_DATE_EPOCH, which this
# file, read when CPack runs, sets to the build's one time stamp unless it is set already.
set(pkg_epoch_config ${pkg_out}/cpack_epoch.cmake)
file(WRITE ${pkg_epoch_config}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${MBT_SOURCE_DATE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${pkg_epoch_config})
# Each package's synopsis is the first line of its own description; a shared summary would be
# put in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
include(CPack)
