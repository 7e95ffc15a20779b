# hospital play --record writes the play as a scenario file; hospital run plays it back to
# the very same trace, which is what the browser player's replay relies on.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(level 1 2)
  execute_process(COMMAND ${HOSPITAL} play --prefs ${WORK}/prefs.db --level ${level}
                          --record ${WORK}/level${level}.json --trace ${WORK}/played${level}.jsonl
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "hospital play --level ${level} --record ended with status ${status}")
  endif()
  execute_process(COMMAND ${HOSPITAL} run ${WORK}/level${level}.json --trace ${WORK}/replayed${level}.jsonl
                  RESULT_VARIABLE status OUTPUT_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the recording of level ${level} does not play back: ${said}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/played${level}.jsonl
                          ${WORK}/replayed${level}.jsonl RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "level ${level}: the replay's trace differs from the play's")
  endif()
  file(READ ${WORK}/level${level}.json text)
  if(level EQUAL 2 AND NOT text MATCHES "\"unlock1\":1")
    message(FATAL_ERROR "the recording of level 2 does not hold the unlock it starts with")
  endif()
endforeach()
