# The build's one time stamp (epoch.cmake): every time that goes into a file the build writes
# (the Windows programs' PE time stamp, the release's zip, the packages' file times) is this one,
# so that two builds of one commit give the same bytes. It is checked here once, so that a bad
# SOURCE_DATE_EPOCH fails the configure, and then taken afresh by each build:
#   MBT_EPOCH_FILE   the stamp, written by the target mbt_epoch on every build (when it changes)
#   mbt_with_epoch   a command prefix that runs a command with SOURCE_DATE_EPOCH from that file
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)
mbt_source_date_epoch(${PROJECT_SOURCE_DIR} configure_epoch)
set(MBT_EPOCH_FILE ${PROJECT_BINARY_DIR}/source_date_epoch)
add_custom_target(mbt_epoch
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${MBT_EPOCH_FILE}
          -P ${CMAKE_CURRENT_LIST_DIR}/epoch.cmake
  BYPRODUCTS ${MBT_EPOCH_FILE}
  VERBATIM)
set(mbt_with_epoch sh ${CMAKE_CURRENT_LIST_DIR}/with-epoch.sh ${MBT_EPOCH_FILE})
