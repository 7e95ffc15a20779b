#pragma once

// Reading scene and scenario files in one pass over the text: the value is built, a key
// given twice in one object (which JSON readers silently reduce to the last) and nesting
// deeper than the loaders walk are refused, and every fault of the JSON library comes back
// as a fault of our own with line, column and path. Linear in the input.

#include "engine/host/shown_text.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace rt {

struct JsonFault {
    enum Kind {
        syntax,       // not JSON: `detail` says what the parser met and expected
        repeated_key, // `path` names the key given twice
        too_deep,     // `path` shows the first levels of the nesting
        number_range, // `path` names a number beyond a double's range, `found` shows it
    } kind = syntax;
    size_t line = 1, column = 1;
    std::string path;
    std::string detail;
    std::string found;
};

// Showing or copying a value walks it recursively: nesting is bounded so that a runaway
// file cannot exhaust the stack.
inline constexpr size_t json_max_nesting = 256;

// Reads the whole stream into `text`; false when it holds more than `limit` bytes (a pipe or
// a device is read no further than that).
bool read_at_most(std::istream& in, size_t limit, std::string& text);

namespace detail {
std::string syntax_detail(const std::string& what, const std::string& last_token);
void line_and_column(std::string_view text, size_t byte, JsonFault& fault);
} // namespace detail

template <class Json> class JsonReader {
  public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;

    static std::pair<Json, std::optional<JsonFault>> read(std::string_view text) {
        JsonReader reader;
        reader.open_.reserve(32);
        if (!Json::sax_parse(text.begin(), text.end(), &reader) && !reader.fault_)
            reader.fault_.emplace(JsonFault{.detail = "the value ends too soon"});
        if (reader.fault_ && reader.fault_->kind == JsonFault::syntax)
            detail::line_and_column(text, reader.error_byte_, *reader.fault_);
        return {std::move(reader.root_), std::move(reader.fault_)};
    }

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return put(Json(v)) != nullptr; }
    bool number_integer(number_integer_t v) { return put(Json(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)) != nullptr; }
    bool string(string_t& v) { return put(Json(std::move(v))) != nullptr; }
    bool binary(binary_t&) { return false; } // text holds none
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Open& o = open_.back();
        auto& members = *o.value->template get_ptr<object_t*>();
        if constexpr (requires { typename object_t::Container; }) {
            // An ordered object is a list: a few keys are compared directly, more go
            // through a set, so that a great many keys are checked in linear time.
            bool repeated = false;
            if (o.seen) {
                repeated = !o.seen->insert(k).second;
            } else {
                for (const auto& m : members)
                    repeated = repeated || m.first == k;
                if (!repeated && members.size() >= 16) {
                    o.seen = std::make_unique<std::unordered_set<std::string>>();
                    for (const auto& m : members)
                        o.seen->insert(m.first);
                    o.seen->insert(k);
                }
            }
            if (repeated) return repeat(k);
            auto& list = static_cast<typename object_t::Container&>(members);
            list.emplace_back(std::move(k), nullptr);
            o.key = &list.back().first;
            o.slot = &list.back().second;
        } else {
            auto [at, fresh] = members.emplace(std::move(k), nullptr);
            if (!fresh) return repeat(at->first);
            o.key = &at->first;
            o.slot = &at->second;
        }
        return true;
    }

    bool parse_error(std::size_t byte, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        if (fault_) return false;
        JsonFault f;
        if (ex.id == 406) { // a number beyond a double's range
            f.kind = JsonFault::number_range;
            f.path = path(open_.size(), true);
            f.found = shown_text(last_token, 40);
        } else {
            f.detail = detail::syntax_detail(ex.what(), last_token);
            error_byte_ = byte;
        }
        fault_ = std::move(f);
        return false;
    }

  private:
    struct Open {
        Json* value = nullptr;
        const std::string* key = nullptr; // objects: the key whose value is being read
        Json* slot = nullptr;             // objects: where that value goes
        std::unique_ptr<std::unordered_set<std::string>> seen;
    };

    // Where the value being read goes.
    Json* put(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Open& o = open_.back();
        if (o.value->is_array()) {
            auto& items = *o.value->template get_ptr<typename Json::array_t*>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *o.slot = std::move(v);
        return o.slot;
    }

    bool open(typename Json::value_t type) {
        if (open_.size() >= json_max_nesting) {
            fault_.emplace(JsonFault{.kind = JsonFault::too_deep,
                                     .path = path(shown_levels, false) + "..."});
            return false;
        }
        Json* v = put(Json(type));
        open_.push_back({v});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool repeat(const std::string& k) {
        fault_.emplace(
            JsonFault{.kind = JsonFault::repeated_key, .path = path_key(path(open_.size() - 1, false), k)});
        return false;
    }

    // The path of the value being read through the first `levels` open values; `pending`:
    // the innermost value's next element is not there yet.
    std::string path(size_t levels, bool pending) const {
        std::string p;
        for (size_t i = 0; i < levels && i < open_.size(); ++i) {
            const Open& o = open_[i];
            if (o.value->is_array()) {
                size_t n = o.value->size();
                bool next = pending && i + 1 == open_.size();
                p += "[" + std::to_string(next ? n : n - 1) + "]";
            } else if (o.key) {
                p = path_key(p, *o.key);
            }
        }
        return p;
    }

    static constexpr size_t shown_levels = 8; // of a path too deep to show whole

    Json root_;
    std::vector<Open> open_;
    std::optional<JsonFault> fault_;
    size_t error_byte_ = 0;
};

} // namespace rt
