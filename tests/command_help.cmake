# Runs `CHATFIC COMMAND --help` in a folder that holds a file named "--help":
# the command prints its usage on stdout and exits 0, reading no file.
set(folder ${WORK_DIR}/help-${COMMAND})
file(MAKE_DIRECTORY ${folder})
file(WRITE ${folder}/--help "::block 0 Not a story to read\n::0\nHello.\n")
execute_process(COMMAND ${CHATFIC} ${COMMAND} --help
  WORKING_DIRECTORY ${folder}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "chatfic ${COMMAND} --help exited with ${status}:\n${err}")
endif()
if(NOT out MATCHES "^usage: chatfic ${COMMAND} ")
  message(FATAL_ERROR "chatfic ${COMMAND} --help printed no usage on stdout:\n${out}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "chatfic ${COMMAND} --help wrote on stderr:\n${err}")
endif()
