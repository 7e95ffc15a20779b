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

// Values are gathered on stacks while their container is open and moved into it, sized
// once, when it closes: a container grows no list step by step.
template <class Json> class JsonReader {
  public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;
    using array_t = typename Json::array_t;

    static std::pair<Json, std::optional<JsonFault>> read(std::string_view text) {
        JsonReader reader;
        if (!Json::sax_parse(text.begin(), text.end(), &reader) && !reader.fault_)
            reader.fault_.emplace(JsonFault{.detail = "the value ends too soon"});
        if (reader.fault_ && reader.fault_->kind == JsonFault::syntax)
            detail::line_and_column(text, reader.error_byte_, *reader.fault_);
        return {std::move(reader.root_), std::move(reader.fault_)};
    }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t&) { return false; } // text holds none
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }

    bool key(string_t& k) {
        Open& o = open_.back();
        // A few keys are compared directly, more go through a set, so that a great many
        // keys are checked in linear time.
        bool repeated = false;
        size_t count = members_.size() - o.first;
        if (o.seen) {
            repeated = !o.seen->insert(k).second;
        } else {
            for (size_t i = o.first; i < members_.size() && !repeated; ++i)
                repeated = members_[i].first == k;
            if (!repeated && count >= 16) {
                o.seen = std::make_unique<std::unordered_set<std::string>>();
                for (size_t i = o.first; i < members_.size(); ++i)
                    o.seen->insert(members_[i].first);
                o.seen->insert(k);
            }
        }
        if (repeated) {
            fault_.emplace(JsonFault{.kind = JsonFault::repeated_key,
                                     .path = path_key(path(open_.size() - 1), k)});
            return false;
        }
        members_.emplace_back(std::move(k), Json());
        return true;
    }

    bool end_object() {
        size_t first = open_.back().first;
        Json value(Json::value_t::object);
        auto& members = *value.template get_ptr<object_t*>();
        if constexpr (requires { typename object_t::Container; }) {
            auto& list = static_cast<typename object_t::Container&>(members);
            list.reserve(members_.size() - first);
            for (size_t i = first; i < members_.size(); ++i)
                list.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
        } else {
            for (size_t i = first; i < members_.size(); ++i)
                members.emplace(std::move(members_[i].first), std::move(members_[i].second));
        }
        members_.resize(first);
        open_.pop_back();
        return put(std::move(value));
    }

    bool end_array() {
        size_t first = open_.back().first;
        Json value(Json::value_t::array);
        auto& items = *value.template get_ptr<array_t*>();
        items.reserve(items_.size() - first);
        for (size_t i = first; i < items_.size(); ++i)
            items.push_back(std::move(items_[i]));
        items_.resize(first);
        open_.pop_back();
        return put(std::move(value));
    }

    bool parse_error(std::size_t byte, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        if (fault_) return false;
        JsonFault f;
        if (ex.id == 406) { // a number beyond a double's range
            f.kind = JsonFault::number_range;
            f.path = path(open_.size());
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
        bool is_array = false;
        size_t first = 0; // where its values begin on their stack
        std::unique_ptr<std::unordered_set<std::string>> seen;
    };

    // A value read whole goes to the container open around it.
    bool put(Json&& v) {
        if (open_.empty())
            root_ = std::move(v);
        else if (open_.back().is_array)
            items_.push_back(std::move(v));
        else
            members_.back().second = std::move(v);
        return true;
    }

    bool open(bool is_array) {
        if (open_.size() >= json_max_nesting) {
            fault_.emplace(JsonFault{.kind = JsonFault::too_deep,
                                     .path = path(shown_levels) + "..."});
            return false;
        }
        open_.push_back({is_array, is_array ? items_.size() : members_.size(), nullptr});
        return true;
    }

    // The path of the value being read, through the first `levels` open values. A value
    // joins its array's stack once read whole, so the one being read is the next.
    std::string path(size_t levels) const {
        std::string p;
        for (size_t i = 0; i < levels && i < open_.size(); ++i) {
            const Open& o = open_[i];
            // An open value's stack ends where the next open value of its kind begins.
            size_t end = o.is_array ? items_.size() : members_.size();
            for (size_t k = i + 1; k < open_.size(); ++k)
                if (open_[k].is_array == o.is_array) {
                    end = open_[k].first;
                    break;
                }
            if (o.is_array) {
                p += "[" + std::to_string(end - o.first) + "]"; // the next item goes there
            } else if (end > o.first) {
                p = path_key(p, members_[end - 1].first);
            }
        }
        return p;
    }

    static constexpr size_t shown_levels = 8; // of a path too deep to show whole

    Json root_;
    std::vector<Open> open_;
    std::vector<Json> items_;                            // of the open arrays
    std::vector<std::pair<std::string, Json>> members_; // of the open objects
    std::optional<JsonFault> fault_;
    size_t error_byte_ = 0;
};

} // namespace rt
