#include "app/lib/session.h"

#include "engine/host/shown_text.h"
#include "engine/host/sqlite_preferences.h"

// Apart from the session so that builds without SQLite (the node runner) have sessions too.
namespace app {

std::unique_ptr<WatchedPreferences>
open_preferences(const std::optional<std::filesystem::path>& file, PrefsDefault fallback) {
    if (!file && fallback == PrefsDefault::memory)
        return std::make_unique<WatchedPreferences>(std::make_unique<rt::MemoryPreferences>(), "");
    std::filesystem::path chosen = file ? *file : rt::default_preferences_file();
    return std::make_unique<WatchedPreferences>(rt::SqlitePreferences::open(chosen),
                                                rt::shown_text(chosen.string(), 400));
}

} // namespace app
