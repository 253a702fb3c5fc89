# The project's identity, set here once and used everywhere: the packages, the archives, the
# folders under the prefix, the installed command, the desktop entry, the icon, the AppStream
# component and the Wayland app id. The Windows files keep their own names (Project1.exe,
# cpureport.exe), and so does the build tree's Project1.
set(MBT_NAME motherboard-test)
# The window's command as installed: lower-case, as every command in /usr/bin.
set(MBT_COMMAND ${MBT_NAME})

# What only a distributor or a future home on the web can say, with one honest default each:
# the .invalid domain (RFC 2606) is reserved for names that name nothing real, and no home page
# is claimed until there is one.
set(MBT_APP_ID "invalid.motherboard_test.motherboard_test" CACHE STRING
    "The reverse-DNS ID: AppStream component, desktop entry, icon and Wayland app id")
set(MBT_MAINTAINER "The Motherboard Test developers <maintainers@motherboard-test.invalid>"
    CACHE STRING "The packages' Maintainer and the upstream contact: a name and a mail address")
set(MBT_HOMEPAGE "" CACHE STRING
    "The project's home page, ending in /, or empty; the AppStream screenshot is under it")

# Lower-case letters, digits and underscores in two or more dot-separated parts, each starting
# with a letter: what AppStream, the desktop entry and D-Bus names all accept.
if(NOT MBT_APP_ID MATCHES "^[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*)+$")
  message(FATAL_ERROR "MBT_APP_ID is '${MBT_APP_ID}': it takes a reverse-DNS ID in lower case "
                      "(letters, digits, _), e.g. org.example.motherboard_test")
endif()
if(NOT MBT_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<> \n]+>$")
  message(FATAL_ERROR "MBT_MAINTAINER is '${MBT_MAINTAINER}': it takes \"Name <address>\"")
endif()
if(NOT MBT_HOMEPAGE STREQUAL "" AND NOT MBT_HOMEPAGE MATCHES "^https?://[^ \n]+/$")
  message(FATAL_ERROR "MBT_HOMEPAGE is '${MBT_HOMEPAGE}': it takes an http(s) URL ending in /, "
                      "or nothing")
endif()
