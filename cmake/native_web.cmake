# What the native build adds for the browser player: `hospital serve`, its tests, the
# timeline of a replay, and the native side of the wasm/native benchmark.
# `hospital serve`: the built page over HTTP, by a small server of our own that needs no
# library beyond the C++ one, so no command pays for loading one at start.
find_package(Threads REQUIRED)
add_library(hospital_serve app/serve/serve.cpp app/serve/files.cpp)
target_include_directories(hospital_serve PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(hospital_serve PUBLIC Threads::Threads)
target_link_libraries(hospital PRIVATE hospital_serve)
target_compile_definitions(hospital PRIVATE HOSPITAL_WEB_DIR="${CMAKE_SOURCE_DIR}/web/dist")

# The tests talk to it through Debian's cpp-httplib client as well as by raw bytes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(serve_tests tests/serve/serve_test.cpp)
target_link_libraries(serve_tests PRIVATE hospital_serve PkgConfig::HTTPLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(serve_tests PRIVATE HOSPITAL_COMMAND="$<TARGET_FILE:hospital>")
add_dependencies(serve_tests hospital)
gtest_discover_tests(serve_tests DISCOVERY_TIMEOUT 60)

add_command_test(serve_without_a_built_page 2
  "no-such-page: expected the built page .index.html., found none"
  serve --port 0 --dir ${CMAKE_CURRENT_BINARY_DIR}/no-such-page)
add_command_test(serve_refuses_a_port_out_of_range 2 "--port: Value 70000 not in range"
  serve --port 70000)
add_command_test(serve_refuses_a_header_timeout_of_zero 2 "--header-timeout: Value 0 not in range"
  serve --header-timeout 0)
add_command_test(serve_help 0 "--header-timeout.*seconds a client has to send a request's headers"
  serve --help)

# The native side of the wasm/native benchmark (tools/bench-wasm.sh runs both).
add_executable(wasm_bench_native tests/bench/wasm_bench.cpp)
target_link_libraries(wasm_bench_native PRIVATE host)
target_compile_definitions(wasm_bench_native PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")

# A play replayed can be watched: the autopilot's readable timeline of any run.
add_command_test(run_timeline 0
  "== Level1 ==.*panel 0: Reception.*countdown runs .02:00.*completion recorded: unlock1 = 1"
  run ${CMAKE_SOURCE_DIR}/tests/scenarios/game/level1_timetable.json --timeline)

# A recording saved from the browser that names what the build no longer has is refused
# with the runner's usual message: a scene before anything runs, a button at its step.
set(RECORDINGS ${CMAKE_SOURCE_DIR}/tests/fixtures/recordings)
add_command_test(recording_names_an_unknown_scene 2
  "unknown_scene.json: scene: expected a scene of the build, found \"Rooftop\""
  run ${RECORDINGS}/unknown_scene.json)
add_command_test(recording_names_an_unknown_button 1
  "unknown_button.json: step 3 .press.: no object named \"Level11Button\" in scene \"MENUU\""
  run ${RECORDINGS}/unknown_button.json)

# Floats as messages write them, for the comparison with the WebAssembly build.
add_executable(number_text_check tests/web/number_text_check.cpp)
target_link_libraries(number_text_check PRIVATE host)
