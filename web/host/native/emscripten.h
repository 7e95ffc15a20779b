#pragma once

// Stands in for emscripten's header when the browser host is built natively (the random
// plays under the sanitizers): each JavaScript function becomes a plain declaration,
// defined in web/host/native_stand_in.cpp.
#define EM_JS(ret, name, params, ...) extern "C" ret name params;
