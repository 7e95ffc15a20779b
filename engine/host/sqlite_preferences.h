#pragma once

#include "engine/preferences.h"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace rt {

// A preferences file that cannot be used; the message names the file and what is wrong.
struct PreferencesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Preferences in one small SQLite file. Reads come from a copy loaded at open; every
// write is committed before `set` returns, so a crash loses nothing that was written.
class SqlitePreferences final : public Preferences {
  public:
    // Creates the file's directory and the database when they are missing (a new database
    // is put in place whole, never over one another game made meanwhile); refuses a file
    // that cannot take a write (read-only, locked, full) before anything is played.
    static std::unique_ptr<SqlitePreferences> open(const std::filesystem::path& file);
    // Only reads an existing file, as a listing does: nothing is created or written (a
    // file without the preferences table holds none; SQLite's side files of a write-ahead
    // log come and go with the listing), and every `set` fails. A write cut short by a
    // crash is undone first, as SQLite does, so the committed values show.
    static std::unique_ptr<SqlitePreferences> open_to_read(const std::filesystem::path& file);
    ~SqlitePreferences() override;

    int32_t get(std::string_view key) const override;
    std::vector<std::pair<std::string, int32_t>> entries() const override;

    const std::filesystem::path& file() const { return file_; }

  private:
    bool store(std::string_view key, int32_t value) override;
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStmt {
        void operator()(sqlite3_stmt* stmt) const;
    };

    explicit SqlitePreferences(std::filesystem::path file);
    static std::unique_ptr<SqlitePreferences> open(const std::filesystem::path& file,
                                                   bool writable);
    [[noreturn]] void fail(const std::string& what) const;
    void open_db(const std::string& name, int flags);
    void place_empty_store(const std::filesystem::path& file) const;
    void load(bool writable);
    void use_write_ahead_log();
    void check_writable();

    std::filesystem::path file_;
    std::unique_ptr<sqlite3, CloseDb> db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> upsert_;
    std::map<std::string, int32_t, std::less<>> values_;
};

// The player's preferences file: $XDG_DATA_HOME/hospital/prefs.db, else
// $HOME/.local/share/hospital/prefs.db. Throws PreferencesError when neither is set.
std::filesystem::path default_preferences_file();

// The same rule on given values (empty or relative values count as unset).
std::filesystem::path preferences_file_for(std::string_view xdg_data_home, std::string_view home);

} // namespace rt
