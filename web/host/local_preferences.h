#pragma once

#include "engine/preferences.h"

#include <map>
#include <string>
#include <vector>

namespace web {

// Preferences in the browser, one item per key ("hospital.pref.KEY", decimal text).
// localStorage is the fast copy read at open and written before `set` returns; the page
// keeps the lasting copy (IndexedDB, docs/web-api.md), which commits later: each write is
// handed to the page's `Module.hospitalDurable(item, text, ticket)` and counts as pending
// until the page calls hospital_store_committed(ticket, ok). A store that refuses a write
// (private mode, full) keeps the value for this run, and says so through stored_all().
class LocalPreferences final : public rt::Preferences {
  public:
    LocalPreferences();

    int32_t get(std::string_view key) const override;
    std::vector<std::pair<std::string, int32_t>> entries() const override;

    bool stored_all() const { return stored_all_; }
    // Writes handed to the lasting store that it has not confirmed yet.
    int pending() const { return static_cast<int>(pending_.size()); }
    // The page's answer for one write; an unknown ticket is ignored.
    void committed(int ticket, bool ok);
    // Items the store held that are no preference: named with what was wrong, left alone.
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    bool store(std::string_view key, int32_t value) override;
    void read_item(std::string_view key, std::string_view text);
    std::map<std::string, int32_t, std::less<>> values_;
    std::vector<std::string> problems_;
    std::vector<int> pending_;
    int next_ticket_ = 1;
    bool stored_all_ = true;
};

// An item's decimal text as a value; false when it is no 32-bit integer.
bool parse_pref_value(std::string_view text, int32_t& value);

} // namespace web
