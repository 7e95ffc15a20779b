/*
 * Lays a map of refused values over another store: reads look in the map first, and the count of
 * writes picks which ones go there and not to the store.
 */
#include "app/lib/refused_writes.h"

namespace app {

int32_t RefusedWrites::get(std::string_view key) const {
    auto it = kept_.find(key);
    return it == kept_.end() ? store_.get(key) : it->second;
}

std::vector<std::pair<std::string, int32_t>> RefusedWrites::entries() const {
    std::map<std::string, int32_t, std::less<>> all = kept_;
    for (const auto& [key, value] : store_.entries())
        all.emplace(key, value);
    return {all.begin(), all.end()};
}

bool RefusedWrites::store(std::string_view key, int32_t value) {
    if (next_ < refused_.size() && refused_[next_] == writes()) {
        ++next_;
        kept_.insert_or_assign(std::string(key), value);
        return false;
    }
    // An accepted write drops the earlier refused value, which would otherwise hide it.
    if (auto it = kept_.find(key); it != kept_.end()) kept_.erase(it);
    return store_.set(key, value);
}

} // namespace app
