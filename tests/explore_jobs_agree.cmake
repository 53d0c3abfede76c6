# Explores INPUT with CHATFIC on one thread and on two; both must succeed and
# print the same report.
foreach(jobs 1 2)
  execute_process(COMMAND ${CHATFIC} explore ${INPUT} --max-paths 3000000 --json --jobs ${jobs}
    OUTPUT_VARIABLE report_${jobs} ERROR_VARIABLE errors_${jobs} RESULT_VARIABLE status_${jobs})
  if(NOT status_${jobs} EQUAL 0)
    message(FATAL_ERROR "chatfic explore --jobs ${jobs} exited with ${status_${jobs}}:\n${errors_${jobs}}")
  endif()
endforeach()
if(NOT report_1 STREQUAL report_2)
  message(FATAL_ERROR "--jobs 1 and --jobs 2 differ:\n${report_1}\n---\n${report_2}")
endif()
if(NOT errors_1 STREQUAL errors_2)
  message(FATAL_ERROR "--jobs 1 and --jobs 2 warn differently:\n${errors_1}\n---\n${errors_2}")
endif()
