# The one time stamp of a build, as Debian's reproducible builds define it: SOURCE_DATE_EPOCH
# from the environment if it is set, else the time of the commit being built, else (a source
# tree without git, such as a release archive) the time of the newest changelog entry.
#
# It is taken when the build runs and when CPack packs, never kept from the configure: a new
# commit is a new stamp at the next build, with no configure in between.
#   cmake -DSOURCE=DIR -DOUT=FILE -P epoch.cmake   writes the stamp into FILE when it differs
#                                                  from what FILE holds (the target mbt_epoch)
#   include(epoch.cmake)                           defines mbt_source_date_epoch() only

# mbt_source_date_epoch(SOURCE_DIR OUT_VAR): the stamp, or a fatal error naming the setting.
function(mbt_source_date_epoch source out_var)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    if(git_failed OR NOT epoch MATCHES "^[0-9]+$")
      file(STRINGS ${source}/packaging/changelog changelog_dates REGEX "^ -- ")
      list(GET changelog_dates 0 newest)
      string(REGEX REPLACE "^ -- [^>]*>  " "" newest "${newest}")
      execute_process(COMMAND date -u -d "${newest}" +%s OUTPUT_VARIABLE epoch
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time stamp for the build: SOURCE_DATE_EPOCH is '${epoch}'; set it "
                        "to the seconds since 1970")
  endif()
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED OUT)
  mbt_source_date_epoch(${SOURCE} epoch)
  set(old "")
  if(EXISTS ${OUT})
    file(READ ${OUT} old)
  endif()
  # Written only when it changes, so that what is linked with it links again only then.
  if(NOT old STREQUAL "${epoch}\n")
    file(WRITE ${OUT} "${epoch}\n")
  endif()
endif()
