# The browser host built natively: the page's C API over a stand-in for the browser
# (web/host/native_stand_in.cpp), driven by random plays whose recordings must replay to
# the same trace. Under the sanitizer preset this finds what the page's runtime does wrong
# with memory, which no native command sees, since none writes snapshots.
add_library(web_host_native STATIC
  web/host/api.cpp web/host/local_preferences.cpp web/host/recorder.cpp
  web/host/native_stand_in.cpp)
target_include_directories(web_host_native BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/web/host/native)
target_link_libraries(web_host_native PUBLIC host)

add_executable(random_plays tests/web/random_plays.cpp)
target_link_libraries(random_plays PRIVATE web_host_native)
# A short run; tools/fuzz.sh runs them for longer.
add_test(NAME web_host.random_plays
  COMMAND random_plays ${CMAKE_SOURCE_DIR}/scenes --plays 12 --seed 1)

add_executable(native_host_tests tests/web/native_host_test.cpp)
target_link_libraries(native_host_tests PRIVATE web_host_native GTest::gtest GTest::gtest_main)
target_compile_definitions(native_host_tests PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")
gtest_discover_tests(native_host_tests DISCOVERY_TIMEOUT 60)
