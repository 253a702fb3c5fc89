# LICENSE, read once for everything that quotes it: its copyright line (the Windows programs'
# version information), the holders and the MIT permission notice (the packages' copyright file).
include_guard(GLOBAL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE mbt_license)
if(NOT mbt_license MATCHES "(Copyright \\(c\\) ([^\n]+))\n+(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the MIT permission notice")
endif()
set(mbt_copyright ${CMAKE_MATCH_1})
set(mbt_license_holders ${CMAKE_MATCH_2})
string(STRIP "${CMAKE_MATCH_3}" mbt_license_notice)
