// The faults that fuzzing and crash trials found at the edges, one test each: scene and
// scenario files, the preferences file, the trace and the world's log.

#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/scenario.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/host/shown_text.h"
#include "engine/host/sqlite_preferences.h"
#include "engine/host/trace_json.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string scene_refusal(std::string_view text) {
    try {
        rt::SceneLibrary::check_scene(text, "scenes/Ward.json", game_classes());
    } catch (const rt::SceneError& e) {
        return e.what();
    }
    return "(accepted)";
}

std::string scenario_refusal(std::string_view text, std::string file = "ward.json") {
    try {
        app::parse_scenario(text, std::move(file), game_classes());
    } catch (const app::ScenarioError& e) {
        return e.what();
    }
    return "(accepted)";
}

struct Refusal {
    const char* what;
    std::string text;
    std::string message;
};

// A number beyond a double's range is named with the file and its path, as the loaders
// name every other fault, instead of as the JSON library's own exception.
TEST(Faults, NumbersOutOfRangeAreNamedWithFileAndPath) {
    const Refusal scenes[] = {
        {"position", R"({"name": "W", "objects": [{"name": "a", "position": [0, 1e400, 0]}]})",
         "scenes/Ward.json: objects[0].position[1]: expected a number within the range of a "
         "64-bit float, found 1e400"},
        {"key of an object", R"({"name": "W", "objects": [{"name": "a", "active": -1e309}]})",
         "scenes/Ward.json: objects[0].active: expected a number within the range of a 64-bit "
         "float, found -1e309"},
        {"whole file", "1e400",
         "scenes/Ward.json: expected a number within the range of a 64-bit float, found 1e400"},
    };
    for (const Refusal& c : scenes)
        EXPECT_EQ(scene_refusal(c.text), c.message) << c.what;
    const Refusal scenarios[] = {
        {"wait", R"({"steps": [{"frames": 1}, {"wait": 1e400}]})",
         "ward.json: steps[1].wait: expected a number within the range of a 64-bit float, "
         "found 1e400"},
        {"preference", R"({"prefs": {"unlock1": 1E+999}, "steps": []})",
         "ward.json: prefs.unlock1: expected a number within the range of a 64-bit float, "
         "found 1E+999"},
    };
    for (const Refusal& c : scenarios)
        EXPECT_EQ(scenario_refusal(c.text), c.message) << c.what;
}

// A scene file is bounded like a scenario, so that a runaway file is refused unread.
TEST(Faults, SceneFilesHaveASizeLimit) {
    fs::path dir = fs::temp_directory_path() / ("hospital-big-scene-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "build.json") << R"({"scenes": ["Big.json"]})";
    {
        std::ofstream big(dir / "Big.json");
        big << R"({"name": "Big", "objects": [)" << std::string((16u << 20) + 1, ' ') << "]}";
    }
    std::string message;
    try {
        rt::SceneLibrary::open(dir, game_classes());
    } catch (const rt::SceneError& e) {
        message = e.what();
    }
    fs::remove_all(dir);
    EXPECT_EQ(message, "hospital-big-scene-" + std::to_string(getpid()) +
                           "/Big.json: expected a scene file of at most 16 MiB, found more");
}

// Messages quote a short, escaped excerpt of what the file holds: a long string, control
// characters and bytes that are no UTF-8 never reach the terminal whole or raw.
TEST(Faults, MessagesQuoteShortEscapedExcerpts) {
    std::string long_text(1 << 20, 'x');
    const Refusal scenes[] = {
        {"syntax error in a long string", R"({"name": ")" + long_text + "\x01" + R"("})",
         "scenes/Ward.json: line 1, column"},
        {"bytes that are no UTF-8", "{\"name\": \"W\xff\xfe\"}", "scenes/Ward.json: line 1"},
        {"control characters in a key",
         R"({"name": "W", "objects": [{"name": "a", "\u001b[2J\nkey": 1}]})",
         R"(scenes/Ward.json: objects[0]: expected one of the keys)"},
        {"a long key", R"({"name": "W", ")" + long_text + R"(": 1})",
         "scenes/Ward.json: expected one of the keys name, objects, walkthrough, found \"xxx"},
        {"a repeated key deep among long keys",
         [] {
             std::string key = "\"" + std::string(50, 'k') + "\": ";
             std::string deep;
             for (int i = 0; i < 200; ++i)
                 deep += "{" + key;
             deep += R"({"x": 1, "x": 2})";
             for (int i = 0; i < 200; ++i)
                 deep += "}";
             return R"({"name": "W", "look": )" + deep + "}";
         }(),
         "scenes/Ward.json: look.kkkk"},
        {"a delete character in a value",
         "{\"name\": \"W\", \"objects\": [{\"name\": \"a\", \"active\": [\"\x7f\"]}]}",
         "scenes/Ward.json: objects[0].active: expected true or false, found [\"\\u007f\"]"},
    };
    for (const Refusal& c : scenes) {
        std::string m = scene_refusal(c.text);
        EXPECT_EQ(m.rfind(c.message, 0), 0u) << c.what << ": " << m.substr(0, 300);
        EXPECT_LT(m.size(), 600u) << c.what;
        EXPECT_TRUE(rt::printable_text(m)) << c.what << ": " << m.substr(0, 300);
    }
    const Refusal scenarios[] = {
        {"syntax error in a long string", R"({"steps": [{"press": ")" + long_text + "\n",
         "ward.json: parse error at line 2, column 1: syntax error while parsing value - invalid "
         "string: control character U+000A"},
        {"a long unknown key", R"({"steps": [], ")" + long_text + R"(": 1})",
         "ward.json: \"xxx"},
        {"a key with an escape sequence", R"({"steps": [], "\u001b]0;title\u0007": 1})",
         R"(ward.json: "\x1b]0;title\x07": unknown key; a scenario takes)"},
        {"a long name", R"({"steps": [{"walk_to": 7, "object": ")" + long_text + R"("}]})",
         "ward.json: steps[0].walk_to: expected the name of an object to walk to, found 7"},
    };
    for (const Refusal& c : scenarios) {
        std::string m = scenario_refusal(c.text);
        EXPECT_EQ(m.rfind(c.message, 0), 0u) << c.what << ": " << m.substr(0, 300);
        EXPECT_LT(m.size(), 600u) << c.what;
        EXPECT_TRUE(rt::printable_text(m)) << c.what << ": " << m.substr(0, 300);
    }
    EXPECT_EQ(scenario_refusal("{", "new\nline\x1b.json"), "new\\nline\\x1b.json: parse error at "
              "line 1, column 1: syntax error while parsing object key - unexpected end of "
              "input; expected string literal");
}

// A key holding a NUL is a key like any other: its value is read, not reported missing.
TEST(Faults, APreferenceKeyWithANulKeepsItsValue) {
    EXPECT_EQ(scenario_refusal(R"({"prefs": {"unlock\u00001": "one"}, "steps": []})"),
              R"(ward.json: prefs."unlock\x001": expected a 32-bit integer, found "one")");
    app::Scenario s = app::parse_scenario(R"({"prefs": {"unlock\u00001": 1}, "steps": []})",
                                          "ward.json", game_classes());
    ASSERT_EQ(s.prefs.size(), 1u);
    EXPECT_EQ(s.prefs[0].first, std::string("unlock\0" "1", 8));
    EXPECT_EQ(s.prefs[0].second, 1);
}

struct PreferencesFaults : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("hospital-faults-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    "-" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void exec(sqlite3* db, const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
};

// The two forms a preferences file comes in: the store's own, which keeps a write-ahead
// log beside the file while a game runs, and that of a file kept by an older game, which
// keeps a rollback journal while it writes.
struct JournalForm {
    const char* mode;
    std::vector<const char*> side_files; // what a write in progress keeps beside the file
};
const JournalForm journal_forms[] = {{"wal", {"-wal", "-shm"}}, {"delete", {"-journal"}}};

// Opens a store's file as another program does, in the given journal form.
sqlite3* open_in_form(const fs::path& file, const JournalForm& form) {
    rt::SqlitePreferences::open(file)->set("unlock1", 1);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    std::string pragma = std::string("PRAGMA journal_mode = ") + form.mode;
    EXPECT_EQ(sqlite3_prepare_v2(db, pragma.c_str(), -1, &mode, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), form.mode);
    sqlite3_finalize(mode);
    return db;
}

// A kill in the middle of a write leaves SQLite's side files beside the database: the
// listing shows what was committed, and the next game starts from it.
TEST_F(PreferencesFaults, AListingAfterAWriteCutShortShowsTheCommittedValues) {
    for (const JournalForm& form : journal_forms) {
        SCOPED_TRACE(form.mode);
        fs::path live = dir / (std::string("live-") + form.mode + ".db");
        fs::path left = dir / (std::string("left-") + form.mode + ".db");
        sqlite3* db = open_in_form(live, form);
        // A small cache makes the write reach the files before its commit, as a long
        // transaction does.
        exec(db, "PRAGMA cache_size = 1");
        exec(db, "BEGIN");
        exec(db, "UPDATE prefs SET value = 7 WHERE key = 'unlock1'");
        for (int i = 0; i < 200; ++i)
            exec(db, ("INSERT INTO prefs VALUES('" + std::string(300, 'k') + std::to_string(i) +
                      "', 1)")
                         .c_str());
        // What a kill at this moment leaves on disk.
        fs::copy_file(live, left);
        for (const char* side : form.side_files)
            fs::copy_file(live.string() + side, left.string() + side);
        exec(db, "ROLLBACK");
        sqlite3_close(db);

        using Entries = std::vector<std::pair<std::string, int32_t>>;
        EXPECT_EQ(rt::SqlitePreferences::open_to_read(left)->entries(), (Entries{{"unlock1", 1}}));
        EXPECT_EQ(rt::SqlitePreferences::open(left)->entries(), (Entries{{"unlock1", 1}}));
    }
}

// A store that cannot take a write is found out when it is opened, before any play,
// whether the file keeps a write-ahead log or an older game's rollback journal.
TEST_F(PreferencesFaults, ALockedFileIsRefusedWhenOpened) {
    for (const JournalForm& form : journal_forms) {
        SCOPED_TRACE(form.mode);
        fs::path file = dir / (std::string(form.mode) + ".db");
        sqlite3* other = open_in_form(file, form);
        exec(other, "BEGIN IMMEDIATE");
        std::string message;
        try {
            rt::SqlitePreferences::open(file);
        } catch (const rt::PreferencesError& e) {
            message = e.what();
        }
        exec(other, "ROLLBACK");
        sqlite3_close(other);
        EXPECT_EQ(message, file.string() + ": cannot be written (another program holds it "
                                           "locked); progress would not be saved");
        EXPECT_EQ(rt::SqlitePreferences::open(file)->get("unlock1"), 1); // left as it was
    }
}

// A store that refuses every write, as a file does whose disk filled during the game.
class RefusingStore final : public rt::Preferences {
  public:
    int32_t get(std::string_view key) const override { return kept_.get(key); }
    std::vector<std::pair<std::string, int32_t>> entries() const override {
        return kept_.entries();
    }

  private:
    bool store(std::string_view key, int32_t value) override {
        kept_.set(key, value);
        return false;
    }
    rt::MemoryPreferences kept_;
};

// A write that fails during the game is shown where it happened as not recorded, in the
// timeline and in the trace, and the command is told of it.
TEST(Faults, AWriteThatFailsDuringTheGameIsShownAsNotRecorded) {
    rt::SceneLibrary scenes =
        rt::SceneLibrary::open(std::string(HOSPITAL_SOURCE_DIR) + "/scenes", game_classes());
    app::WatchedPreferences prefs(std::make_unique<RefusingStore>(), "prefs.db");
    rt::TraceText trace;
    std::ostringstream timeline;
    app::Session session({scenes, game_classes(), prefs, {}, 1, &trace});
    session.world().load_now(0);
    AutopilotOptions options;
    options.levels = {1};
    options.timeline = &timeline;
    play_levels(session.world(), session.ads(), scenes, options);
    EXPECT_NE(timeline.str().find("completion NOT recorded: unlock1 = 1 (the preferences file "
                                  "refused the write)"),
              std::string::npos)
        << timeline.str();
    EXPECT_EQ(timeline.str().find("completion recorded"), std::string::npos);
    EXPECT_NE(trace.text().find(R"("ev":"pref","key":"unlock1","value":1,"stored":false})"),
              std::string::npos);
    EXPECT_THROW(prefs.confirm_stored(), rt::PreferencesError);
}

// Every pref event is in the trace file before the write it reports returns: a kill right
// after it cannot leave the file holding progress the trace lacks.
TEST(Faults, APrefEventIsInTheTraceFileAtOnce) {
    fs::path file = fs::temp_directory_path() / ("hospital-trace-" + std::to_string(getpid()));
    app::TraceFile out(file);
    rt::JsonTraceWriter writer(*out.output());
    writer.record({1.5, 90, "Level1"}, {.ev = rt::Ev::pref, .name = "unlock1", .value = 1, .on = true});
    std::ifstream in(file, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), {});
    fs::remove(file);
    EXPECT_EQ(written, R"({"t":1.500000,"frame":90,"scene":"Level1","ev":"pref","key":"unlock1","value":1})"
                       "\n");
}

// A long session keeps a bounded window of the latest log lines.
TEST(Faults, TheLogKeepsAWindowOfTheLatestLines) {
    test::TestWorld tw;
    tw.scenes.add("one", [](rt::World&) {});
    rt::World& w = tw.start();
    size_t lines = 3 * rt::World::log_window;
    for (size_t i = 0; i < lines; ++i)
        w.log("line " + std::to_string(i));
    ASSERT_EQ(w.log_lines().size(), rt::World::log_window);
    EXPECT_EQ(w.log_lines().back().text, "line " + std::to_string(lines - 1));
    EXPECT_EQ(w.log_lines().front().text, "line " + std::to_string(lines - rt::World::log_window));
}

} // namespace
