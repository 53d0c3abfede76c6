# Runs CHATFIC with ARGS (default: tree INPUT) and compares its standard output with EXPECTED.
if(NOT DEFINED ARGS)
  set(ARGS tree ${INPUT})
endif()
execute_process(COMMAND ${CHATFIC} ${ARGS}
  OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "chatfic exited with ${status}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${actual}")
endif()
