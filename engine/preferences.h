#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

// Persistent 32-bit integers by key. A key never written reads 0.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual int32_t get(std::string_view key) const = 0;
    // False when the value could not be stored; the value still reads back for this run.
    bool set(std::string_view key, int32_t value) {
        ++writes_;
        return store(key, value);
    }
    virtual std::vector<std::pair<std::string, int32_t>> entries() const = 0;
    // How many writes the store has taken: values read since it last moved still hold,
    // since a store's values change only through set.
    uint64_t writes() const { return writes_; }

protected:
    virtual bool store(std::string_view key, int32_t value) = 0;

private:
    uint64_t writes_ = 0;
};

// The store for tests and for runs that must leave nothing behind.
class MemoryPreferences final : public Preferences {
public:
    int32_t get(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    std::vector<std::pair<std::string, int32_t>> entries() const override {
        return {values_.begin(), values_.end()};
    }

private:
    bool store(std::string_view key, int32_t value) override {
        auto it = values_.find(key);
        if (it == values_.end()) values_.emplace(std::string(key), value);
        else it->second = value;
        return true;
    }

    std::map<std::string, int32_t, std::less<>> values_;
};

} // namespace rt
