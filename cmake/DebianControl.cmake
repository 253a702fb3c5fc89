# The packages' facts as the source package states them (debian/control), for the packages CPack
# builds from this tree, so that both kinds of package say the same: each binary package's
# description, section, dependencies beyond the libraries it links, and suggestions.
include_guard(GLOBAL)
set(mbt_debian_control ${PROJECT_SOURCE_DIR}/debian/control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mbt_debian_control})
file(READ ${mbt_debian_control} mbt_control)

# mbt_debian_field(PACKAGE FIELD VAR): the field of that binary package's stanza, its
# continuation lines kept ("" when the stanza has no such field).
function(mbt_debian_field package field var)
  string(FIND "${mbt_control}" "\nPackage: ${package}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "debian/control: no stanza for package ${package}")
  endif()
  string(SUBSTRING "${mbt_control}" ${start} -1 stanza)
  string(FIND "${stanza}" "\n\n" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${stanza}" 0 ${end} stanza)
  endif()
  set(value "")
  if("${stanza}\n" MATCHES "\n${field}:[ ]*([^\n]*(\n [^\n]*)*)\n")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# mbt_debian_relations(PACKAGE FIELD VAR): a relation field as one line, without the substitution
# variables that debhelper fills in (${shlibs:Depends}: CPack runs dpkg-shlibdeps itself).
function(mbt_debian_relations package field var)
  mbt_debian_field(${package} ${field} value)
  string(REGEX REPLACE "\n[ ]*" " " value "${value}")
  string(REGEX REPLACE "\\$\\{[^}]*\\}[ ]*,?[ ]*" "" value "${value}")
  string(REGEX REPLACE "[ ,]+$" "" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# mbt_debian_description(PACKAGE VAR): the synopsis on the first line, then the extended
# description as text (" ." lines blank), as CPack takes it.
function(mbt_debian_description package var)
  mbt_debian_field(${package} Description value)
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\n" value "${value}")
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\n" value "${value}")
  string(REPLACE "\n " "\n" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
