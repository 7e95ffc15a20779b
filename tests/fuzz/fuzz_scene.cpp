// libFuzzer target: one scene file's text through the scene loader. Any input must end in
// a scene or in a SceneError whose message is one short line of printable text; anything
// else (another exception, a sanitizer report, a hang) is a fault found.

#include "app/classes.h"
#include "engine/host/scene_files.h"
#include "tests/fuzz/message_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::check_reader<nlohmann::ordered_json>(text);
    try {
        rt::SceneLibrary::check_scene(text, "scenes/Fuzzed.json", game_classes());
    } catch (const rt::SceneError& e) {
        fuzz::check_message(e.what(), "scenes/Fuzzed.json: ");
    }
    return 0;
}
