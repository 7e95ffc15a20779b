# hospital check on a copy of the game's scenes with two walls put wrong: a cage round the
# reception desk's place in level 1, and a barrier across the maid's round in level 2. The
# check must fail and name both.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SCENES}/ DESTINATION ${WORK})
foreach(pair "Level1|Cage|[0, 0, 0.5]|[3, 2, 3]" "Level2|Barrier|[16, 0, -1]|[0.2, 2.4, 6]")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 level)
  list(GET parts 1 name)
  list(GET parts 2 position)
  list(GET parts 3 size)
  file(READ ${WORK}/${level}.json text)
  string(REGEX REPLACE "^{\n  \"name\": \"${level}\",\n  \"objects\": \\[\n"
         "{\n  \"name\": \"${level}\",\n  \"objects\": [\n    {\"name\": \"${name}\", \"position\": ${position}, \"look\": {\"shape\": \"box\", \"size\": ${size}, \"solid\": true}},\n"
         changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the head of ${level}.json was not found; update this test")
  endif()
  file(WRITE ${WORK}/${level}.json "${changed}")
endforeach()
execute_process(COMMAND ${HOSPITAL} check --scenes ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, found ${status}\n${out}${err}")
endif()
foreach(needed
    "Level2 \\(build index 2\\): Maid's patrol route walks through Barrier, on the way to MaidStop_Office"
    "Level1: does not complete: no way to 'place_1' around the walls"
    "Level3: completes"
    "the game is not sound")
  if(NOT out MATCHES "${needed}")
    message(FATAL_ERROR "the output lacks /${needed}/:\n${out}")
  endif()
endforeach()
