# The set's solid boxes, the way around them, the cameras that follow, and the room
# figures take up in their poses.
target_sources(engine PRIVATE
  ${CMAKE_SOURCE_DIR}/engine/solids.cpp
  ${CMAKE_SOURCE_DIR}/engine/wayfinding.cpp
  ${CMAKE_SOURCE_DIR}/engine/camera_follow.cpp
  ${CMAKE_SOURCE_DIR}/engine/poses.cpp)

# `hospital check` tells per level how far the doctor walked round the walls and how much
# of the countdown was left.
add_test(NAME command.check_reports_walks_and_margins
  COMMAND ${CMAKE_COMMAND} -DHOSPITAL=$<TARGET_FILE:hospital> -DARGS=check -DSTATUS=0
          "-DMATCH=Level1: completes in [0-9]+ s of game time, the doctor walking [1-9][0-9]*[.][0-9] units, with 0[0-9]:[0-5][0-9] of the countdown to spare.*Level3: completes in [0-9]+ s of game time, the doctor not walking, its countdown never started"
          -P ${CMAKE_SOURCE_DIR}/tests/fixtures/runner/check_command.cmake)

add_executable(sets_bench ${CMAKE_SOURCE_DIR}/tests/bench/sets_bench.cpp)
target_link_libraries(sets_bench PRIVATE host benchmark::benchmark)
target_compile_definitions(sets_bench PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")

add_test(NAME command.play_record_replays_to_the_same_trace
  COMMAND ${CMAKE_COMMAND} -DHOSPITAL=$<TARGET_FILE:hospital> -DWORK=${CMAKE_BINARY_DIR}/record-replay
          -P ${CMAKE_SOURCE_DIR}/tests/record_replay.cmake)

add_test(NAME command.check_finds_walls_in_the_way
  COMMAND ${CMAKE_COMMAND} -DHOSPITAL=$<TARGET_FILE:hospital> -DSCENES=${CMAKE_SOURCE_DIR}/scenes
          -DWORK=${CMAKE_BINARY_DIR}/walled-in-scenes -P ${CMAKE_SOURCE_DIR}/tests/check_walled_in.cmake)
