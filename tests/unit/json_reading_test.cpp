// The quick scan of plain JSON and the library's parser give the same value, or the same
// fault with the same line, column, path and words, whatever the text.

#include "engine/host/json_reading.h"
#include "tests/fuzz/message_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

void expect_same_reading(const std::string& text) {
    auto [value, fault] = rt::JsonReader<json>::read(text);
    auto [by_library, library_fault] = rt::JsonReader<json>::read_by_library(text);
    EXPECT_TRUE(fuzz::same_fault(fault, library_fault))
        << (fault ? fault->detail + fault->path : "no fault") << " | "
        << (library_fault ? library_fault->detail + library_fault->path : "no fault");
    if (!fault && !library_fault) {
        EXPECT_TRUE(fuzz::same_value(value, by_library)) << value.dump();
    }
}

TEST(JsonReading, TheQuickScanReadsEdgeCasesAsTheLibraryDoes) {
    const std::string texts[] = {
        // numbers at the edges of their kinds, and numbers JSON does not have
        "0",
        "-0",
        "-0.0",
        "7",
        "-7",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "0.1",
        "1.5e+3",
        "1E5",
        "2e-5",
        "1e400",
        "-1e400",
        "1e-400",
        "-1e-400",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1e+",
        "0.30000000000000004",
        "3.14159265358979323846264338327950288419716939937510582097494459",
        // strings: the simple escapes, \u, bytes outside ASCII, control characters
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0041\u00e9")",
        "\"caf\xc3\xa9\"",
        "\"\xff\"",
        "\"\xc0\xaf\"",
        R"("a\x")",
        "\"tab\tinside\"",
        "\"del\x7f\"",
        "\"unclosed",
        "\"a\\",
        "\"\"",
        // words, containers, what follows the value
        "true",
        "false",
        "null",
        "tru",
        "nulls",
        "true false",
        "[]",
        "{}",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1:2}",
        "[1 2]",
        "{\"a\":1}}",
        " \t\r\n[ 1 ,\n2 ] ",
        R"({"a":1,"b":{"c":[true,null,"x"]},"a":2})",
        R"({"k": [1, {"x": null}], "k2": -3.5})",
        // the text itself
        "",
        "   ",
        "\xef\xbb\xbf{}",
        std::string("[1]\0", 4),
        std::string("{\"a\0b\":1}", 9),
        std::string(300, '[') + std::string(300, ']'),
        std::string(255, '[') + std::string(255, ']'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        expect_same_reading(text);
    }
}

// Every file of the game as it stands, and many copies of one with a few bytes changed,
// cut short or doubled.
TEST(JsonReading, TheQuickScanReadsTheGamesFilesAndChangedCopiesAsTheLibraryDoes) {
    std::vector<std::string> texts;
    for (const char* folder : {"scenes", "tests/scenarios/game", "tests/fixtures/scenes"})
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(HOSPITAL_SOURCE_DIR) / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
    ASSERT_GT(texts.size(), 20u);
    for (const std::string& text : texts)
        expect_same_reading(text);

    std::mt19937 random(5);
    const std::string marks = "{}[]:,\"\\-+.eE0123456789 \ntfn\x80";
    for (int copy = 0; copy < 600; ++copy) {
        std::string text = texts[random() % texts.size()];
        for (int edit = 0; edit < 1 + static_cast<int>(random() % 3); ++edit) {
            size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                text.insert(at, 1, marks[random() % marks.size()]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 2:
                text.resize(at);
                break;
            case 3:
                text.insert(at, text.substr(at, random() % 40));
                break;
            }
        }
        SCOPED_TRACE("copy " + std::to_string(copy));
        expect_same_reading(text);
    }
}

} // namespace
