# hospital check on a copy of the game's scenes in which level 4's visitor walks a route
# that never brings him to the office: the check must fail and say which level and why.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SCENES}/ DESTINATION ${WORK})
file(READ ${WORK}/Level4.json text)
string(REGEX REPLACE "\"VisitorDoorStop\",[ \n]*\"VisitorWayOut\"" "\"VisitorWayOut\"" changed "${text}")
if(changed STREQUAL text)
  message(FATAL_ERROR "the visitor's route in Level4.json was not found; update this test")
endif()
file(WRITE ${WORK}/Level4.json "${changed}")
execute_process(COMMAND ${HOSPITAL} check --scenes ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, found ${status}\n${out}${err}")
endif()
foreach(needed
    "Level4 \\(build index 4\\): Person_1 \\('Person_1'\\)'s patrol route comes no closer than [0-9.]+ to place_1, but the level waits for it within 4.00"
    "Level4: does not complete: "
    "Level3: completes"
    "the game is not sound")
  if(NOT out MATCHES "${needed}")
    message(FATAL_ERROR "the output lacks /${needed}/:\n${out}")
  endif()
endforeach()
