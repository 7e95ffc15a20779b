#pragma once

#include "engine/preferences.h"

#include <map>
#include <string>
#include <vector>

namespace web {

// Preferences in the browser's localStorage, one item per key ("hospital.pref.KEY",
// decimal text). Reads come from a copy made at open; every write is stored before `set`
// returns. A store that refuses a write (private mode, full) keeps the value for this
// run, returns false and says so through stored_all().
class LocalPreferences final : public rt::Preferences {
  public:
    LocalPreferences();

    int32_t get(std::string_view key) const override;
    std::vector<std::pair<std::string, int32_t>> entries() const override;

    bool stored_all() const { return stored_all_; }
    // Items the store held that are no preference: named with what was wrong, left alone.
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    bool store(std::string_view key, int32_t value) override;
    std::map<std::string, int32_t, std::less<>> values_;
    std::vector<std::string> problems_;
    bool stored_all_ = true;
};

// An item's decimal text as a value; false when it is no 32-bit integer.
bool parse_pref_value(std::string_view text, int32_t& value);

} // namespace web
