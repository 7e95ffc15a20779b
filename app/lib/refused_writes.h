#pragma once

#include "engine/preferences.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app {

// A store that refuses the writes a recording says the browser's store refused (its
// `prefs_refused`, counted from 1), so that a replay gives the page's trace. A refused
// value still reads back for this run, as in the browser.
class RefusedWrites final : public rt::Preferences {
  public:
    RefusedWrites(rt::Preferences& store, std::vector<uint64_t> refused)
        : store_(store), refused_(std::move(refused)) {}

    int32_t get(std::string_view key) const override;
    std::vector<std::pair<std::string, int32_t>> entries() const override;

  private:
    bool store(std::string_view key, int32_t value) override;
    rt::Preferences& store_;
    std::vector<uint64_t> refused_; // increasing
    size_t next_ = 0;               // the next of them still to come
    std::map<std::string, int32_t, std::less<>> kept_; // refused, for this run only
};

} // namespace app
