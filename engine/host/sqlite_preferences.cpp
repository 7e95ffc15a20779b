#include "engine/host/sqlite_preferences.h"

#include "engine/host/shown_text.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {
// Another process writing the same file holds its lock only for a moment.
constexpr int busy_wait_ms = 500;

const char* const create_table =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
const char* const select_all = "SELECT key, value FROM prefs";
const char* const find_table =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'";
const char* const upsert = "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Keys and values come from a file: control characters and bytes that are no UTF-8 are
// shown escaped, not sent to the terminal.
std::string shown(std::string_view text) {
    return shown_text(text, 200);
}
} // namespace

void SqlitePreferences::CloseDb::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqlitePreferences::FinalizeStmt::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

SqlitePreferences::SqlitePreferences(std::filesystem::path file) : file_(std::move(file)) {}

SqlitePreferences::~SqlitePreferences() = default;

void SqlitePreferences::fail(const std::string& what) const {
    throw PreferencesError(shown_text(file_.string(), 400) + ": " + what);
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::open(const std::filesystem::path& file) {
    return open(file, true);
}

std::unique_ptr<SqlitePreferences>
SqlitePreferences::open_to_read(const std::filesystem::path& file) {
    return open(file, false);
}

namespace {
// A path as a file name in SQLite's URI form: every byte but letters, digits and "/._-~"
// is written as %XX, so that no part of a path can read as a parameter.
std::string file_uri(const std::filesystem::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = file.is_absolute() ? "file://" : "file:"; // an empty authority
    for (unsigned char c : file.string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}
} // namespace

void SqlitePreferences::open_db(const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    db_.reset(raw); // a failed open still hands back a handle to close
    if (rc != SQLITE_OK)
        fail("cannot open the preferences database (" +
             std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)) + ")");
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busy_wait_ms);
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::open(const std::filesystem::path& file,
                                                           bool writable) {
    std::unique_ptr<SqlitePreferences> p(new SqlitePreferences(file));
    std::filesystem::path dir = file.parent_path();
    if (writable && !dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec)
            p->fail("cannot create the directory " + shown_text(dir.string(), 400) + " (" +
                    ec.message() + ")");
    }
    if (std::filesystem::is_directory(file)) p->fail("is a directory, not a preferences file");
    std::error_code unknown;
    if (writable && std::filesystem::symlink_status(file, unknown).type() ==
                        std::filesystem::file_type::not_found)
        p->place_empty_store(file);

    // A listing opens the file as one that may be written too, though it writes nothing of
    // its own: SQLite then replays a write cut short by a crash, and its clean close takes
    // the write-ahead log's side files away, which a reader alone would leave behind. Where
    // the file cannot be written, SQLite opens it to read only.
    p->open_db(file.string(), SQLITE_OPEN_READWRITE | (writable ? SQLITE_OPEN_CREATE : 0));
    sqlite3* db = p->db_.get();
    if (writable) {
        if (sqlite3_db_readonly(db, "main") == 1)
            p->fail("cannot be written (the file is read-only); progress would not be saved");
        p->use_write_ahead_log();
    } else if (sqlite3_exec(db, find_table, nullptr, nullptr, nullptr) != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db);
        if (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY)
            p->fail("holds a write cut short that only a program allowed to write the file can "
                    "undo; run the game once, or list it as its owner");
        // On read-only media SQLite cannot make the index of the write-ahead log beside the
        // file. With no log there, the file alone holds every commit and no game is writing
        // it (a game keeps its log while it runs), so it is read as a file that stays as it is.
        std::error_code ec;
        if (code == SQLITE_CANTOPEN && !std::filesystem::exists(file.string() + "-wal", ec) &&
            !ec)
            p->open_db(file_uri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    }
    p->load(writable);
    if (writable) p->check_writable();
    return p;
}

namespace {
// An open file descriptor, closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens and locks the one file beside the store in which a new store is built; -1 when it
// cannot be made, or another game holds it for longer than a write would wait.
int lock_new_store(const std::string& name) {
    for (int waited_ms = 0; waited_ms < busy_wait_ms; ++waited_ms) {
        Descriptor d(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (d.fd < 0) return -1;
        if (::flock(d.fd, LOCK_EX | LOCK_NB) == 0) {
            // The game waited for may have put its file in place or dropped it meanwhile.
            struct stat held;
            struct stat named;
            if (::fstat(d.fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return std::exchange(d.fd, -1);
        } else if (errno != EWOULDBLOCK) {
            return -1;
        } else {
            ::usleep(1000);
        }
    }
    return -1;
}

// The empty store, written while only this process knows the file: nothing is synced
// until it is whole, as no one can read it half made.
bool build_empty_store(const std::string& name) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) return false;
    // The table is made with no journal at all, then the file is switched to the
    // write-ahead log, which a store opens it in.
    const char* const steps[] = {
        "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA synchronous = OFF",
        "PRAGMA journal_mode = OFF",       create_table,
        "PRAGMA journal_mode = WAL",
    };
    for (const char* step : steps)
        if (sqlite3_exec(raw, step, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &mode, nullptr) != SQLITE_OK)
        return false;
    bool wal =
        sqlite3_step(mode) == SQLITE_ROW &&
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) == "wal";
    sqlite3_finalize(mode);
    return wal && sqlite3_close(db.release()) == SQLITE_OK;
}

// Puts `from` in place as `to` unless `to` exists; false when `to` exists or the file
// system cannot tell (then `from` stays).
bool move_unless_taken(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without that rename still links without replacing.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}
} // namespace

// A new store would cost four syncs and more for SQLite to turn a new file into one with
// a write-ahead log and the table. Built aside, unsynced, then synced once and put in place
// whole, it costs one sync and one of the folder, and a crash leaves either no file or a
// whole empty store (and the file it was built in, which the next game builds in again).
// A store that appears meanwhile (another game starting at the same time) is never
// replaced: this one is dropped and that one opened. Wherever this cannot be done, SQLite
// makes the store in place as before.
void SqlitePreferences::place_empty_store(const std::filesystem::path& file) const {
    std::string aside = file.string() + "-new"; // named as SQLite names its side files
    Descriptor building(lock_new_store(aside));
    if (building.fd < 0) return;
    // Another game may have put its store in place while this one waited; what a game
    // killed while building left here is built again from nothing.
    std::error_code unknown;
    bool still_missing = std::filesystem::symlink_status(file, unknown).type() ==
                         std::filesystem::file_type::not_found;
    bool placed = still_missing && ::ftruncate(building.fd, 0) == 0 && build_empty_store(aside) &&
                  ::fsync(building.fd) == 0 && move_unless_taken(aside, file.string());
    if (!placed) {
        ::unlink(aside.c_str());
        return;
    }
    // As SQLite does for its own new files, the folder is synced where the system allows it.
    std::filesystem::path dir = file.parent_path();
    Descriptor folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) ::fsync(folder.fd);
}

// Each commit is appended to the write-ahead log beside the file and synced once, instead
// of the rollback journal's four syncs, and is as safe from a crash: a commit is on disk
// before `set` returns. A file that another program holds locked cannot take the change
// now; it keeps its journal, and check_writable refuses it by name.
void SqlitePreferences::use_write_ahead_log() {
    sqlite3* db = db_.get();
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

// A store that cannot take a write is found out before any play, instead of at the first
// progress it would lose: the file must not be locked (nor read-only, see open), and a
// write must go through (it is undone at once).
void SqlitePreferences::check_writable() {
    sqlite3* db = db_.get();
    auto refuse = [&] {
        int code = sqlite3_errcode(db);
        std::string why = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            fail("cannot be written (another program holds it locked); progress would not be "
                 "saved");
        fail("cannot be written (" + why + "); progress would not be saved");
    };
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) refuse();
    if (sqlite3_exec(db, "CREATE TABLE prefs_write_check(x)", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        refuse();
    if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) refuse();
}

void SqlitePreferences::load(bool writable) {
    sqlite3* db = db_.get();
    auto db_error = [&](const char* doing) {
        int code = sqlite3_errcode(db);
        if (code == SQLITE_NOTADB)
            fail("is not a preferences database (" + std::string(sqlite3_errmsg(db)) + ")");
        // With the write-ahead log even a read writes the log's index beside the file, so a
        // disk that takes no more bytes is found out here.
        if (writable && ((code & 0xff) == SQLITE_IOERR || code == SQLITE_FULL))
            fail("cannot be written (" + std::string(sqlite3_errmsg(db)) +
                 "); progress would not be saved");
        fail(std::string(doing) + " (" + sqlite3_errmsg(db) + ")");
    };
    sqlite3_stmt* raw = nullptr;
    // A damaged file is named as such instead of read in part.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK)
        db_error("cannot check the preferences database");
    {
        std::unique_ptr<sqlite3_stmt, FinalizeStmt> check(raw);
        if (sqlite3_step(raw) != SQLITE_ROW) db_error("cannot check the preferences database");
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        std::string v = verdict ? verdict : "";
        if (v != "ok") fail("is damaged (" + shown(v.substr(0, 200)) + ")");
    }
    raw = nullptr;
    if (writable) {
        if (sqlite3_exec(db, create_table, nullptr, nullptr, nullptr) != SQLITE_OK)
            db_error("cannot prepare the preferences table");
    } else {
        if (sqlite3_prepare_v2(db, find_table, -1, &raw, nullptr) != SQLITE_OK)
            db_error("cannot read the preferences table");
        std::unique_ptr<sqlite3_stmt, FinalizeStmt> found(raw);
        int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) db_error("cannot read the preferences table");
    }

    raw = nullptr;
    if (sqlite3_prepare_v2(db, select_all, -1, &raw, nullptr) != SQLITE_OK)
        db_error("cannot read the preferences table");
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> rows(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (sqlite3_column_type(raw, 0) == SQLITE_NULL) fail("holds a preference without a key");
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        std::string key(text, static_cast<size_t>(sqlite3_column_bytes(raw, 0)));
        // The type must be read before the value: reading converts it.
        bool integer = sqlite3_column_type(raw, 1) == SQLITE_INTEGER;
        sqlite3_int64 v = integer ? sqlite3_column_int64(raw, 1) : 0;
        if (!integer || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max()) {
            const auto* found = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            fail("the preference '" + shown(key) + "' holds " + (found ? shown(found) : "nothing") +
                 ", which is not a 32-bit integer");
        }
        values_[std::move(key)] = static_cast<int32_t>(v);
    }
    if (rc != SQLITE_DONE) db_error("cannot read the preferences table");
    if (!writable) return;

    raw = nullptr;
    if (sqlite3_prepare_v2(db, upsert, -1, &raw, nullptr) != SQLITE_OK)
        db_error("cannot prepare writes to the preferences table");
    upsert_.reset(raw);
}

int32_t SqlitePreferences::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

bool SqlitePreferences::store(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end())
        values_.emplace(std::string(key), value);
    else
        it->second = value;

    sqlite3_stmt* s = upsert_.get();
    if (!s) return false; // opened only to read
    sqlite3_reset(s);
    bool ok = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) ==
                  SQLITE_OK &&
              sqlite3_bind_int(s, 2, value) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
}

std::vector<std::pair<std::string, int32_t>> SqlitePreferences::entries() const {
    return {values_.begin(), values_.end()};
}

std::filesystem::path preferences_file_for(std::string_view xdg_data_home, std::string_view home) {
    std::filesystem::path xdg(xdg_data_home);
    if (xdg.is_absolute()) return xdg / "hospital" / "prefs.db";
    std::filesystem::path h(home);
    if (h.is_absolute()) return h / ".local" / "share" / "hospital" / "prefs.db";
    throw PreferencesError("no place for the preferences file: neither XDG_DATA_HOME nor HOME "
                           "is set to an absolute path (choose a file with --prefs)");
}

std::filesystem::path default_preferences_file() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    return preferences_file_for(xdg ? xdg : "", home ? home : "");
}

} // namespace rt
