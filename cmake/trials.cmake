# The trials of the edges kept in the project: fuzzing of the scene and scenario readers,
# kills of `hospital play` against its preferences file, and one test for each fault they
# found.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)

# A few kills of `hospital play` at random moments against a fresh and a full preferences
# file; tools/crash_trials.sh runs many more.
add_test(NAME crash.kills_lose_nothing
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/crash_trials.sh 6 $<TARGET_FILE:hospital>
          ${CMAKE_BINARY_DIR}/crash-trials)
