# The one time stamp of a build, as Debian's reproducible builds define it: SOURCE_DATE_EPOCH
# from the environment if it is set, else the time of the commit being built, else (a source
# tree without git, such as a release archive) the time of the newest changelog entry. Every
# time that goes into a file the build writes (the Windows programs' PE time stamp, the
# packages' file times) is this one, so that two builds of one commit give the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(MBT_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE MBT_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  # A new commit is a new time stamp: configuring again when HEAD moves, so that the programs
  # and the release's files of a build tree are stamped with the commit they are built from.
  execute_process(COMMAND git rev-parse --path-format=absolute --git-path HEAD
                          --symbolic-full-name HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_head
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" git_head "${git_head}")
  list(LENGTH git_head git_head_length)
  if(git_head_length EQUAL 2)
    list(GET git_head 0 head_file)
    list(GET git_head 1 head_ref)
    execute_process(COMMAND git rev-parse --path-format=absolute --git-path ${head_ref}
                            --git-path packed-refs
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ref_files
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" ref_files "${ref_files}")
    foreach(file IN LISTS head_file ref_files)
      if(EXISTS ${file})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      endif()
    endforeach()
  endif()
  if(git_failed OR NOT MBT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_dates REGEX "^ -- ")
    list(GET changelog_dates 0 newest)
    string(REGEX REPLACE "^ -- [^>]*>  " "" newest "${newest}")
    execute_process(COMMAND date -u -d "${newest}" +%s OUTPUT_VARIABLE MBT_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
if(NOT MBT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "No time stamp for the build: set SOURCE_DATE_EPOCH")
endif()
