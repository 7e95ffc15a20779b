#include "engine/host/sqlite_preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PreferencesTest : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("hospital-prefs-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes rows as another program might, bypassing the store's own checks.
    void write_raw(const fs::path& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    std::string open_error(const fs::path& file) {
        try {
            rt::SqlitePreferences::open(file);
        } catch (const rt::PreferencesError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(PreferencesTest, ValuesSurviveReopeningAndUnwrittenKeysReadZero) {
    fs::path file = dir / "nested" / "deeper" / "prefs.db"; // directories are created
    {
        auto p = rt::SqlitePreferences::open(file);
        EXPECT_EQ(p->get("unlock1"), 0);
        EXPECT_TRUE(p->set("unlock1", 1));
        EXPECT_TRUE(p->set("unlock2", 5));
        EXPECT_TRUE(p->set("unlock2", -7)); // a second write replaces the first
        EXPECT_TRUE(p->set("low", INT32_MIN));
        EXPECT_TRUE(p->set("high", INT32_MAX));
        EXPECT_EQ(p->get("unlock2"), -7);
    }
    auto p = rt::SqlitePreferences::open(file);
    EXPECT_EQ(p->get("unlock1"), 1);
    EXPECT_EQ(p->get("unlock2"), -7);
    EXPECT_EQ(p->get("low"), INT32_MIN);
    EXPECT_EQ(p->get("high"), INT32_MAX);
    EXPECT_EQ(p->get("unlock3"), 0);
    using Entries = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(p->entries(),
              (Entries{{"high", INT32_MAX}, {"low", INT32_MIN}, {"unlock1", 1}, {"unlock2", -7}}));
}

TEST_F(PreferencesTest, EveryWriteIsOnDiskBeforeSetReturns) {
    fs::path file = dir / "prefs.db";
    auto writer = rt::SqlitePreferences::open(file);
    ASSERT_TRUE(writer->set("unlock4", 1));
    // A second store opened while the first is still open sees the write at once.
    EXPECT_EQ(rt::SqlitePreferences::open(file)->get("unlock4"), 1);
}

// While a game runs, its commits may sit in the write-ahead log beside the file; after a
// clean close the file alone holds them, with nothing left beside it, so that a copy of
// the one file, or any reader of SQLite's, has every value.
TEST_F(PreferencesTest, AfterACleanCloseTheFileAloneHoldsEveryValue) {
    fs::path file = dir / "prefs.db", copy = dir / "copy.db";
    {
        auto p = rt::SqlitePreferences::open(file);
        ASSERT_TRUE(p->set("unlock1", 1));
        ASSERT_TRUE(p->set("unlock2", 1));
    }
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(file.string() + side)) << side;
    fs::copy_file(file, copy);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* sum = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sum(value) FROM prefs", -1, &sum, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(sum), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(sum, 0), 2);
    sqlite3_finalize(sum);
    sqlite3_close(db);
    EXPECT_EQ(rt::SqlitePreferences::open_to_read(copy)->get("unlock2"), 1);
}

// A new store is put in place whole, before any write: SQLite alone reads it as a store
// with its table and its write-ahead log, and nothing made on the way is left beside it.
TEST_F(PreferencesTest, ANewStoreIsWholeBeforeItsFirstWrite) {
    fs::path file = dir / "prefs.db";
    auto p = rt::SqlitePreferences::open(file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "prefs.db" || name == "prefs.db-wal" || name == "prefs.db-shm") << name;
    }
}

// A game killed while it built a new store leaves the file it built in; the next game
// builds in it again from nothing.
TEST_F(PreferencesTest, AStoreLeftHalfBuiltIsBuiltAgain) {
    fs::path file = dir / "prefs.db";
    std::ofstream(file.string() + "-new") << "SQLite format 3" << std::string(5000, '\x7f');
    ASSERT_TRUE(rt::SqlitePreferences::open(file)->set("unlock2", 1));
    EXPECT_EQ(rt::SqlitePreferences::open_to_read(file)->entries(),
              (std::vector<std::pair<std::string, int32_t>>{{"unlock2", 1}}));
    EXPECT_FALSE(fs::exists(file.string() + "-new"));
}

// Games starting at the same moment on a file that does not exist yet all open one store:
// none replaces another's, so every game's write is kept.
TEST_F(PreferencesTest, GamesCreatingOneStoreAtOnceKeepEveryWrite) {
    constexpr int games = 4;
    for (int round = 0; round < 10; ++round) {
        fs::path file = dir / ("prefs" + std::to_string(round) + ".db");
        std::atomic<int> waiting = games;
        bool stored[games] = {};
        std::vector<std::thread> starts;
        for (int g = 0; g < games; ++g)
            starts.emplace_back([&, g] {
                for (--waiting; waiting > 0;)
                    std::this_thread::yield();
                stored[g] = rt::SqlitePreferences::open(file)->set("game" + std::to_string(g), 1);
            });
        for (std::thread& t : starts)
            t.join();
        auto p = rt::SqlitePreferences::open_to_read(file);
        for (int g = 0; g < games; ++g) {
            EXPECT_TRUE(stored[g]) << "round " << round << ", game " << g;
            EXPECT_EQ(p->get("game" + std::to_string(g)), 1) << "round " << round << ", game " << g;
        }
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".db") << entry.path();
}

TEST_F(PreferencesTest, KeysWithQuotesAndSqlCharactersRoundTrip) {
    const std::string keys[] = {
        "it's",
        "say \"hi\"",
        "x'); DROP TABLE prefs; --",
        "100% _done_",
        "",
        "two\nlines",
        "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", // a word in another script
        std::string("nul\0inside", 10),
        "nul",
    };
    fs::path file = dir / "prefs.db";
    {
        auto p = rt::SqlitePreferences::open(file);
        int v = 1;
        for (const std::string& k : keys)
            EXPECT_TRUE(p->set(k, v++)) << k;
    }
    auto p = rt::SqlitePreferences::open(file);
    int v = 1;
    for (const std::string& k : keys)
        EXPECT_EQ(p->get(k), v++) << k;
    EXPECT_EQ(p->entries().size(), std::size(keys));
}

TEST_F(PreferencesTest, AFileThatIsNotADatabaseIsRefusedByName) {
    fs::path file = dir / "notes.db";
    std::ofstream(file) << "these are the ward's notes, not a database; " << std::string(600, 'x');
    std::string error = open_error(file);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find("not a preferences database"), std::string::npos) << error;
    // The file is left as it was.
    std::ifstream in(file);
    std::string first;
    in >> first;
    EXPECT_EQ(first, "these");
}

TEST_F(PreferencesTest, PlacesThatCannotHoldTheFileAreRefusedByName) {
    std::ofstream(dir / "plain") << "a file where a directory should be";
    const fs::path places[] = {dir, dir / "plain" / "prefs.db"};
    for (const fs::path& file : places) {
        std::string error = open_error(file);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
}

TEST_F(PreferencesTest, StoredValuesThatAreNotInt32AreRefusedNamingTheKey) {
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"too_high", "2147483648"}, {"too_low", "-2147483649"}, {"half", "1.5"},
        {"word", "'one'"},          {"bytes", "X'0102'"},
    };
    for (const Case& c : cases) {
        fs::path file = dir / (std::string(c.key) + ".db");
        write_raw(file, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                        "INSERT INTO prefs VALUES('unlock1', 1);"
                        "INSERT INTO prefs VALUES('" +
                            std::string(c.key) + "', " + c.value + ");");
        std::string error = open_error(file);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("'") + c.key + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("not a 32-bit integer"), std::string::npos) << error;
    }
}

TEST_F(PreferencesTest, ARefusedRowIsShownWithItsControlCharactersEscaped) {
    fs::path file = dir / "escapes.db";
    write_raw(file, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                    "INSERT INTO prefs VALUES('unlock' || char(27) || '[2J', 'one' || char(7));");
    std::string error = open_error(file);
    EXPECT_NE(error.find("'unlock\\x1b[2J' holds one\\x07,"), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos);
    EXPECT_EQ(error.find('\x07'), std::string::npos);
}

TEST_F(PreferencesTest, AFailedWriteReturnsFalseAndKeepsTheValueForThisRun) {
    fs::path file = dir / "prefs.db";
    auto p = rt::SqlitePreferences::open(file);
    ASSERT_TRUE(p->set("unlock2", 1));

    // Another program holds the file locked for longer than the store waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(p->set("unlock2", 7));
    EXPECT_EQ(p->get("unlock2"), 7);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(rt::SqlitePreferences::open(file)->get("unlock2"), 1);
    EXPECT_TRUE(p->set("unlock3", 1)); // the store goes on working once the lock is gone
    EXPECT_EQ(rt::SqlitePreferences::open(file)->get("unlock3"), 1);
}

// A listing reads a file as it stands: another program's database gains no table, an
// empty file stays empty, a missing one is not created, and the stored values show.
TEST_F(PreferencesTest, OpeningToReadWritesNothing) {
    fs::path foreign = dir / "notes.db";
    write_raw(foreign, "CREATE TABLE notes(text TEXT)");
    auto size = fs::file_size(foreign);
    EXPECT_TRUE(rt::SqlitePreferences::open_to_read(foreign)->entries().empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* tables = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &tables, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(tables), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(tables, 0), 1); // notes alone
    sqlite3_finalize(tables);
    sqlite3_close(db);
    EXPECT_EQ(fs::file_size(foreign), size);

    fs::path empty = dir / "empty.db";
    std::ofstream(empty).close();
    EXPECT_TRUE(rt::SqlitePreferences::open_to_read(empty)->entries().empty());
    EXPECT_EQ(fs::file_size(empty), 0u);

    EXPECT_THROW(rt::SqlitePreferences::open_to_read(dir / "gone" / "prefs.db"),
                 rt::PreferencesError);
    EXPECT_FALSE(fs::exists(dir / "gone"));

    fs::path file = dir / "prefs.db";
    rt::SqlitePreferences::open(file)->set("unlock4", 1);
    auto size_before = fs::file_size(file);
    auto listed = rt::SqlitePreferences::open_to_read(file);
    EXPECT_EQ(listed->entries(), (std::vector<std::pair<std::string, int32_t>>{{"unlock4", 1}}));
    EXPECT_FALSE(listed->set("unlock5", 1));
    listed.reset();
    EXPECT_EQ(fs::file_size(file), size_before);
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(file.string() + side)) << "a listing left " << side;
    EXPECT_EQ(rt::SqlitePreferences::open(file)->get("unlock5"), 0);
}

TEST(PreferencesFile, FollowsTheDataDirectoryOfThePlayer) {
    EXPECT_EQ(rt::preferences_file_for("/data", "/home/ann"), fs::path("/data/hospital/prefs.db"));
    EXPECT_EQ(rt::preferences_file_for("", "/home/ann"),
              fs::path("/home/ann/.local/share/hospital/prefs.db"));
    // A relative data directory is not a place of its own.
    EXPECT_EQ(rt::preferences_file_for("data", "/home/ann"),
              fs::path("/home/ann/.local/share/hospital/prefs.db"));
    EXPECT_THROW(rt::preferences_file_for("", ""), rt::PreferencesError);
    EXPECT_THROW(rt::preferences_file_for("data", "home"), rt::PreferencesError);
}

} // namespace
