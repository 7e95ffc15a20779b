# What the native build adds for the browser player: `hospital serve`, its tests, the
# timeline of a replay, and the native side of the wasm/native benchmark.
# `hospital serve`: the built page over HTTP (Debian's cpp-httplib).
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
add_library(hospital_serve app/serve/serve.cpp)
target_include_directories(hospital_serve PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(hospital_serve PUBLIC PkgConfig::HTTPLIB Threads::Threads)
target_link_libraries(hospital PRIVATE hospital_serve)
target_compile_definitions(hospital PRIVATE HOSPITAL_WEB_DIR="${CMAKE_SOURCE_DIR}/web/dist")

add_executable(serve_tests tests/serve/serve_test.cpp)
target_link_libraries(serve_tests PRIVATE hospital_serve GTest::gtest GTest::gtest_main)
gtest_discover_tests(serve_tests DISCOVERY_TIMEOUT 60)

add_command_test(serve_without_a_built_page 2
  "no-such-page: expected the built page .index.html., found none"
  serve --port 0 --dir ${CMAKE_CURRENT_BINARY_DIR}/no-such-page)
add_command_test(serve_refuses_a_port_out_of_range 2 "--port: Value 70000 not in range"
  serve --port 70000)

# The native side of the wasm/native benchmark (tools/bench-wasm.sh runs both).
add_executable(wasm_bench_native tests/bench/wasm_bench.cpp)
target_link_libraries(wasm_bench_native PRIVATE host)
target_compile_definitions(wasm_bench_native PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")

# A play replayed can be watched: the autopilot's readable timeline of any run.
add_command_test(run_timeline 0
  "== Level1 ==.*panel 0: Reception.*countdown runs .02:00.*completion recorded: unlock1 = 1"
  run ${CMAKE_SOURCE_DIR}/tests/scenarios/game/level1_timetable.json --timeline)
