# The trials of the edges kept in the project: fuzzing of the scene and scenario readers,
# kills of `hospital play` against its preferences file, and one test for each fault they
# found.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)

# A few kills of `hospital play` at random moments against a fresh and a full preferences
# file; tools/crash_trials.sh runs many more.
add_test(NAME crash.kills_lose_nothing
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/crash_trials.sh 6 $<TARGET_FILE:hospital>
          ${CMAKE_BINARY_DIR}/crash-trials)

# A kill at each step that puts a fresh file's new store in place leaves no file or a
# whole store.
add_test(NAME crash.kills_while_a_store_is_made_lose_nothing
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/crash_trials.sh setup $<TARGET_FILE:hospital>
          ${CMAKE_BINARY_DIR}/crash-trials-setup)
set_tests_properties(crash.kills_while_a_store_is_made_lose_nothing PROPERTIES SKIP_RETURN_CODE 77)

# A fresh preferences file is set up in two disk syncs, not the five SQLite spends
# turning a new file into a store.
add_test(NAME prefs.fresh_file_sets_up_in_two_syncs
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/fresh_prefs_syncs.sh $<TARGET_FILE:hospital>
          ${CMAKE_BINARY_DIR}/fresh-prefs-syncs)
set_tests_properties(prefs.fresh_file_sets_up_in_two_syncs PROPERTIES SKIP_RETURN_CODE 77)

# One test for each fault found at the command line (the others are unit tests in
# tests/unit/faults_test.cpp).
set(FAULT_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/faults)
set(fault_files ${CMAKE_BINARY_DIR}/command_faults)
file(MAKE_DIRECTORY ${fault_files})

# Output that could not be written ends the command with an error status.
foreach(where full closed)
  set(COMMAND_TEST_EXTRA -DREMOVE=${fault_files}/output_${where}.db
                         -DWRAP=${FAULT_FIXTURES}/output_${where}.sh)
  add_command_test(play_output_${where} 2 "^hospital: could not write the output"
    play --level 1 --prefs ${fault_files}/output_${where}.db)
endforeach()
set(COMMAND_TEST_EXTRA)

# A scenario run plays no more game time than its limit.
add_command_test(run_stops_at_the_default_time_limit 1
  "long_waits.json: step 3 .wait.: the run reached its limit of 3600 s of game time .--limit changes it.\n$"
  run ${FAULT_FIXTURES}/long_waits.json --scenes ${RUNNER_FIXTURES}/scenes)
add_command_test(run_stops_at_the_given_time_limit 1
  "long_waits.json: step 0 .wait.: the run reached its limit of 2.5 s of game time"
  run ${FAULT_FIXTURES}/long_waits.json --scenes ${RUNNER_FIXTURES}/scenes --limit 2.5)
add_command_test(run_refuses_a_limit_of_nothing 2
  "--limit: expected seconds of game time above 0, found 0"
  run ${FAULT_FIXTURES}/long_waits.json --scenes ${RUNNER_FIXTURES}/scenes --limit 0)

# Reading is linear in the input: a scenario of 1.4 million steps is read (and its first
# step refused) in moments; a reader that rescans what it read took hours.
string(REPEAT "{}," 1400000 many_steps)
file(WRITE ${fault_files}/many_steps.json "{\"steps\": [${many_steps}{}]}")
add_command_test(run_reads_many_steps_in_linear_time 2
  "many_steps.json: steps.0.: expected a step: an object with one of"
  run ${fault_files}/many_steps.json --scenes ${RUNNER_FIXTURES}/scenes)
set_tests_properties(command.run_reads_many_steps_in_linear_time PROPERTIES TIMEOUT 60)

# play and check under the ad network's and the device's failure modes.
add_command_test(check_proves_every_level_under_each_failure_mode 0
  "\\[no failure\\] Level1: completes.*\\[no_fill\\] Level10: completes.*\\[low_memory\\] Level5: completes.*\\[no_fill\\+offline\\+init_failure\\+low_memory\\+slow_network\\+error_events\\] Level10: completes.*every level can be completed"
  check --fault each)
set(COMMAND_TEST_EXTRA -DREMOVE=${fault_files}/all_faults.db)
add_command_test(play_under_every_failure_mode_at_once 0
  "^failure modes: no_fill\\+offline\\+init_failure\\+low_memory\\+slow_network\\+error_events\n.*level 10  completed"
  play --fault all --prefs ${fault_files}/all_faults.db)
set(COMMAND_TEST_EXTRA -DABSENT=${fault_files}/refused.db)
add_command_test(play_refuses_an_unknown_failure_mode 2
  "--fault: expected one of no_fill, offline, init_failure, low_memory, slow_network, error_events, all or each, found nofill"
  play --fault nofill --prefs ${fault_files}/refused.db)
add_command_test(play_refuses_unknown_ad_settings 2
  "--ads: init_succes: unknown key; the ad network takes \"ready_delay\""
  play --ads "{\"init_succes\": false}" --prefs ${fault_files}/refused.db)
add_command_test(play_refuses_device_settings_that_are_no_json 2
  "--device: parse error at line 1, column 2"
  play --device "{memory_mb: 1}" --prefs ${fault_files}/refused.db)
add_command_test(play_takes_device_settings 0 "level  1  completed .*ads: 0 interstitial, 0 banner"
  play --level 1 --device "{\"memory_mb\": 512}" --prefs ${fault_files}/device.db)
set(COMMAND_TEST_EXTRA)

# How long reading the scene files takes (figures, not a test).
add_executable(load_bench tests/bench/load_bench.cpp)
target_link_libraries(load_bench PRIVATE host benchmark::benchmark)
target_compile_definitions(load_bench PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")

# What was typed is quoted escaped: an escape sequence on the command line does not reach
# the terminal.
string(ASCII 27 escape)
add_command_test(unknown_option_is_quoted_escaped 2 "was not expected: --lev\\\\x1b\\[31mx\n"
  play "--lev${escape}[31mx")
add_command_test(unknown_command_is_quoted_escaped 2 "found \"r\\\\x1b\\[2Jun\"" "r${escape}[2Jun")

# The same for a scene file: 1.4 million objects are read, and the first refused, in moments.
set(many_objects ${fault_files}/many_objects)
file(MAKE_DIRECTORY ${many_objects})
file(WRITE ${many_objects}/build.json "{\"scenes\": [\"Menu.json\", \"Ward.json\"]}")
file(WRITE ${many_objects}/Menu.json "{\"name\": \"Menu\", \"objects\": [${many_steps}{}]}")
file(WRITE ${many_objects}/Ward.json "{\"name\": \"Ward\"}")
add_command_test(check_reads_many_objects_in_linear_time 2
  "many_objects/Menu.json: objects.0..name: expected the object's name, found nothing"
  check --scenes ${many_objects})
set_tests_properties(command.check_reads_many_objects_in_linear_time PROPERTIES TIMEOUT 60)

# A scenes folder right under the root is named in full in messages, not as a folder here.
add_command_test(check_names_a_scenes_folder_under_the_root 2 "^/dev/build.json: no such file"
  check --scenes /dev)
add_command_test(check_names_the_root_as_the_scenes_folder 2 "^/build.json: no such file"
  check --scenes /)
# The command and each of its subcommands tell their version, and do nothing else: the
# preferences file named after it is not even created.
set(version_match "^hospital [0-9]+\\.[0-9]+\\.[0-9]+\n$")
add_command_test(version 0 "${version_match}" --version)
foreach(command check serve)
  add_command_test(${command}_version 0 "${version_match}" ${command} --version)
endforeach()
foreach(command run play prefs)
  set(COMMAND_TEST_EXTRA -DABSENT=${fault_files}/version_${command}.db)
  add_command_test(${command}_version 0 "${version_match}"
    ${command} --version --prefs ${fault_files}/version_${command}.db)
endforeach()
set(COMMAND_TEST_EXTRA)
