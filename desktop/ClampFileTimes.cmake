# SPDX-License-Identifier: MIT
# Run by CPack once the packages' files are staged: no file is newer than
# SOURCE_DATE_EPOCH (the time of the source, set by whoever builds the
# package), so the packages do not depend on when they were built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -newermt "@${epoch}"
    -exec touch --no-dereference --date=@${epoch} {} +
  COMMAND_ERROR_IS_FATAL ANY)
