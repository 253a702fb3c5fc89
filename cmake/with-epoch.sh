#!/bin/sh
# with-epoch.sh FILE COMMAND...: runs COMMAND with SOURCE_DATE_EPOCH set to the build's time
# stamp, which the target mbt_epoch wrote into FILE (ld and strip stamp a PE file with it).
SOURCE_DATE_EPOCH=$(cat "$1") || exit 1
export SOURCE_DATE_EPOCH
shift
exec "$@"
