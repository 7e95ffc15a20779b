# The game compiled to WebAssembly: the browser runtime (web/runtime/) and, for
# node, the scenario runner and the wasm side of the wasm/native benchmark. The native
# project's libraries are not found here; header-only ones are named through a folder of
# links, since /usr/include itself would shadow the wasm system headers.
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${WEB_INCLUDE})
foreach(lib nlohmann CLI)
  file(CREATE_LINK /usr/include/${lib} ${WEB_INCLUDE}/${lib} SYMBOLIC)
endforeach()

# -Oz with link-time optimisation: the wasm is what a phone downloads first, and -Oz sends
# 144 KiB (brotli) where -O3 sends 179 KiB. A frame costs about 4 times what it does at
# -O3 (0.7 against 0.17 microseconds; tools/bench-wasm.sh), far below a frame's 16 ms.
add_compile_options(-Oz -fwasm-exceptions -flto)
add_link_options(-Oz -fwasm-exceptions -flto)
include_directories(${CMAKE_SOURCE_DIR})
include_directories(SYSTEM ${WEB_INCLUDE})

file(GLOB WEB_ENGINE_SOURCES CONFIGURE_DEPENDS engine/*.cpp)
file(GLOB WEB_GAME_SOURCES CONFIGURE_DEPENDS
  shell/*.cpp levels/*.cpp characters/*.cpp ads/*.cpp)
# The scene loader, the trace, sessions and scenarios; no SQLite in wasm.
file(GLOB WEB_HOST_SOURCES CONFIGURE_DEPENDS engine/host/*.cpp app/lib/*.cpp)
list(FILTER WEB_HOST_SOURCES EXCLUDE REGEX "(sqlite_preferences|open_preferences)\\.cpp$")
add_library(web_game STATIC
  ${WEB_ENGINE_SOURCES} ${WEB_GAME_SOURCES} app/classes.cpp ${WEB_HOST_SOURCES})

# The browser runtime: an ES module for the page and its .wasm, in web/runtime/; the page's
# build names them by content and bundles the scenes (web/vite.config.js).
set(WEB_RUNTIME ${CMAKE_SOURCE_DIR}/web/runtime)
set(WEB_EXPORTS _malloc _free)
file(STRINGS ${CMAKE_SOURCE_DIR}/web/host/api.h api_lines REGEX "^[a-z].* hospital_[a-z_]+\\(")
foreach(line ${api_lines})
  string(REGEX MATCH "hospital_[a-z_]+" fn "${line}")
  list(APPEND WEB_EXPORTS _${fn})
endforeach()
list(JOIN WEB_EXPORTS "," web_exports)
add_executable(hospital_web web/host/api.cpp web/host/local_preferences.cpp web/host/recorder.cpp)
target_link_libraries(hospital_web PRIVATE web_game)
set_target_properties(hospital_web PROPERTIES
  OUTPUT_NAME hospital SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${WEB_RUNTIME})
target_link_options(hospital_web PRIVATE
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createHospital
  -sALLOW_MEMORY_GROWTH=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  "-sEXPORTED_FUNCTIONS=[${web_exports}]"
  "-sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8]"
  # Fewer bytes for a phone: the small allocator (a steady frame allocates nothing, and the
  # start takes as long), the browser's own text decoder, only the options the page
  # passes (web/src/runtime.js), and no file system: the scene files are handed over as
  # texts (hospital_put_file), so 50 KiB of loader script is neither sent nor run.
  -sMALLOC=emmalloc -sTEXTDECODER=2 "-sINCOMING_MODULE_JS_API=[instantiateWasm,onAbort]" -sFILESYSTEM=0)

# For node: the files it reads are the machine's own; one file, since 3.1.6's loader
# trips over node's fetch when it loads a .wasm beside it.
set(WEB_NODE_LINK -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1)
add_executable(hospital_node web/host/node_main.cpp)
target_link_libraries(hospital_node PRIVATE web_game)
target_compile_definitions(hospital_node PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")
target_link_options(hospital_node PRIVATE ${WEB_NODE_LINK})
set_target_properties(hospital_node PROPERTIES OUTPUT_NAME hospital SUFFIX .js)

add_executable(wasm_bench tests/bench/wasm_bench.cpp)
target_link_libraries(wasm_bench PRIVATE web_game)
target_compile_definitions(wasm_bench PRIVATE HOSPITAL_SCENES_DIR="${CMAKE_SOURCE_DIR}/scenes")
target_link_options(wasm_bench PRIVATE ${WEB_NODE_LINK})
set_target_properties(wasm_bench PROPERTIES SUFFIX .js)

# The browser host's API under node (a stand-in localStorage from the test) and the
# browser store on its own, for the tests below.
add_executable(hospital_api_node web/host/api.cpp web/host/local_preferences.cpp web/host/recorder.cpp)
target_link_libraries(hospital_api_node PRIVATE web_game)
target_link_options(hospital_api_node PRIVATE
  -sENVIRONMENT=node -sMODULARIZE=1 -sEXPORT_NAME=createHospital -sSINGLE_FILE=1
  -sALLOW_MEMORY_GROWTH=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  "-sEXPORTED_FUNCTIONS=[${web_exports}]"
  "-sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8,FS]")
set_target_properties(hospital_api_node PROPERTIES OUTPUT_NAME hospital_api SUFFIX .js)
add_executable(local_preferences_test tests/web/local_preferences_test.cpp web/host/local_preferences.cpp
  engine/host/shown_text.cpp)
target_link_options(local_preferences_test PRIVATE ${WEB_NODE_LINK}
  --pre-js ${CMAKE_SOURCE_DIR}/tests/web/stand_in_storage.js)
set_target_properties(local_preferences_test PROPERTIES SUFFIX .js)

add_executable(number_text_check tests/web/number_text_check.cpp)
target_link_libraries(number_text_check PRIVATE web_game)
target_link_options(number_text_check PRIVATE ${WEB_NODE_LINK})
set_target_properties(number_text_check PROPERTIES SUFFIX .js)

# One game, two hosts: every scenario, and the autopilot's whole play, give natively and
# under node the same output, exit status and trace (ctest --preset web-node, after the
# release build).
set(HOSPITAL_NATIVE ${CMAKE_SOURCE_DIR}/build/release/hospital CACHE FILEPATH
    "the native hospital whose runs the WebAssembly ones must equal")
find_program(NODE_EXECUTABLE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
enable_testing()
set(COMPARE ${CMAKE_SOURCE_DIR}/tests/web/compare.mjs)
foreach(kind fixture game)
  set(scenes ${CMAKE_SOURCE_DIR}/scenes)
  if(kind STREQUAL "fixture")
    set(scenes ${CMAKE_SOURCE_DIR}/tests/fixtures/scenes)
  endif()
  file(GLOB scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/${kind}/*.json)
  foreach(scenario ${scenarios})
    get_filename_component(stem ${scenario} NAME_WE)
    add_test(NAME node.${kind}.${stem}
      COMMAND ${NODE_EXECUTABLE} ${COMPARE} ${kind}/${stem} $<TARGET_FILE:hospital_node>
              run ${scenario} --scenes ${scenes})
  endforeach()
endforeach()
add_test(NAME node.play_the_whole_game
  COMMAND ${NODE_EXECUTABLE} ${COMPARE} play $<TARGET_FILE:hospital_node> play)
add_test(NAME node.number_text
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/same_output.mjs numbers
          ${CMAKE_SOURCE_DIR}/build/release/number_text_check $<TARGET_FILE:number_text_check>)
add_test(NAME node.local_preferences COMMAND ${NODE_EXECUTABLE} $<TARGET_FILE:local_preferences_test>)
add_test(NAME node.page_api
  COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/tests/web/api.test.mjs)
set_tests_properties(node.page_api PROPERTIES ENVIRONMENT
  "HOSPITAL_API=$<TARGET_FILE:hospital_api_node>;HOSPITAL_NATIVE=${HOSPITAL_NATIVE}")
get_property(node_tests DIRECTORY PROPERTY TESTS)
set_property(TEST ${node_tests} APPEND PROPERTY ENVIRONMENT "HOSPITAL_NATIVE=${HOSPITAL_NATIVE}")
