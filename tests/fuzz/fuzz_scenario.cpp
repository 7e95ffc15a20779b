// libFuzzer target: a scenario file's text through the scenario reader. Any input must end
// in a scenario or in a ScenarioError whose message is one short line of printable text;
// anything else (another exception, a sanitizer report, a hang) is a fault found.

#include "app/classes.h"
#include "app/lib/scenario.h"
#include "tests/fuzz/message_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::check_reader<nlohmann::json>(text);
    try {
        app::parse_scenario(text, "fuzzed.json", game_classes());
    } catch (const app::ScenarioError& e) {
        fuzz::check_message(e.what(), "fuzzed.json: ");
    }
    return 0;
}
