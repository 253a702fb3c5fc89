# What `cmake --install` lays down beside the programs, and the Debian packages CPack builds
# from it: cpureport, the text twin, and motherboard-test, the window. The packages' facts
# (descriptions, dependencies, changelog, copyright) are the source package's, in debian/, which
# builds the same two packages with debhelper.
include(DebianControl)
option(MBT_PACKAGE_DOCS "Install each package's copyright, changelog and lintian overrides \
(debhelper installs its own)" ON)

set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(pkg_sources ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_files)  # what the build makes for the install, in the target below

# The Debian revision comes from the changelog's newest entry, which must be of this version.
set(pkg_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${pkg_changelog} pkg_newest LIMIT_COUNT 1)
if(NOT pkg_newest MATCHES "^${MBT_NAME} \\(([^)-]+)-([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog: the first line is no Debian changelog entry")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog: the newest entry is ${CMAKE_MATCH_1}, the project "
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

mbt_gzip(${pkg_changelog} ${pkg_out}/changelog.Debian.gz)

# Each package's own copyright file and changelog, in /usr/share/doc/PACKAGE, and its lintian
# overrides, as debhelper installs them from debian/.
function(mbt_package_docs component package)
  if(NOT MBT_PACKAGE_DOCS)
    return()
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${pkg_out}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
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
mbt_debian_description(cpureport CPACK_DEBIAN_CPUREPORT_DESCRIPTION)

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
  mbt_debian_description(${MBT_NAME} CPACK_DEBIAN_WINDOW_DESCRIPTION)
  mbt_debian_field(${MBT_NAME} Section CPACK_DEBIAN_WINDOW_PACKAGE_SECTION)
  # Beyond the libraries it links: the faces it draws with and a Hangul one for its title, which
  # fontconfig finds by name, and on Wayland libdecor's plugin, without which the window has no
  # title bar where the compositor draws none (GNOME). A build without Wayland needs no plugin.
  mbt_debian_relations(${MBT_NAME} Depends depends)
  if(NOT TARGET project1_wayland)
    string(REGEX REPLACE ", [^,]*libdecor[^,]*" "" depends "${depends}")
  endif()
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "${depends}")
  mbt_debian_relations(${MBT_NAME} Suggests CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS)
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
# file, read when CPack runs, sets to the build's one time stamp, taken then (epoch.cmake).
set(pkg_epoch_config ${pkg_out}/cpack_epoch.cmake)
file(WRITE ${pkg_epoch_config}
     "include(${PROJECT_SOURCE_DIR}/cmake/epoch.cmake)\n"
     "mbt_source_date_epoch(${PROJECT_SOURCE_DIR} epoch)\n"
     "set(ENV{SOURCE_DATE_EPOCH} \${epoch})\n")
set(CPACK_PROJECT_CONFIG_FILE ${pkg_epoch_config})
# Each package's synopsis is the first line of its own description; a shared summary would be
# put in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
include(CPack)
