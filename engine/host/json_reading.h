#pragma once

// Reading scene and scenario files in one pass over the text: the value is built, a key
// given twice in one object (which JSON readers silently reduce to the last) and nesting
// deeper than the loaders walk are refused, and every fault of the JSON library comes back
// as a fault of our own with line, column and path. Linear in the input.

#include "engine/host/shown_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// How reading a whole file into memory went.
enum class FileRead { done, cannot_open, too_long, failed };

// Reads the whole file into `text`; too_long when it holds more than `limit` bytes (a pipe or
// a device is read no further than that). Plain C files, so that the browser runtime carries
// no stream library.
FileRead read_file_at_most(const std::filesystem::path& file, size_t limit, std::string& text);

namespace detail {
std::string syntax_detail(const std::string& what, const std::string& last_token);
void line_and_column(std::string_view text, size_t byte, JsonFault& fault);

// Reads JSON in the plain form the game's files are written in, several times faster than
// the library's parser, and hands what it reads to the same handler. It gives up at anything
// else (a byte outside ASCII or a \u escape in a string, a number out of the range of its
// kind, a fault of any kind, a byte-order mark): the text is then read again by the
// library's parser, which is what gives every message.
template <class Sax> class PlainJsonScan {
  public:
    PlainJsonScan(std::string_view text, Sax& sax)
        : at_(text.data()), end_(text.data() + text.size()), sax_(sax) {}

    // Whether the whole text was read as one value and the handler took all of it.
    bool run() {
        skip_space();
        if (!value()) return false;
        skip_space();
        return at_ == end_;
    }

  private:
    bool value() {
        if (at_ == end_) return false;
        switch (*at_) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            return string() && sax_.string(text_);
        case 't':
            return word("true") && sax_.boolean(true);
        case 'f':
            return word("false") && sax_.boolean(false);
        case 'n':
            return word("null") && sax_.null();
        default:
            return number();
        }
    }

    // Both containers: the opening mark, then values (with their keys in an object) parted
    // by commas up to the closing mark.
    bool object() {
        ++at_;
        if (!sax_.start_object(std::size_t(-1))) return false;
        return members('}', [this] {
            if (at_ == end_ || *at_ != '"' || !string() || !sax_.key(text_)) return false;
            skip_space();
            if (at_ == end_ || *at_ != ':') return false;
            ++at_;
            skip_space();
            return value();
        }) && sax_.end_object();
    }

    bool array() {
        ++at_;
        if (!sax_.start_array(std::size_t(-1))) return false;
        return members(']', [this] { return value(); }) && sax_.end_array();
    }

    template <class Member> bool members(char close, Member member) {
        skip_space();
        if (at_ != end_ && *at_ == close) {
            ++at_;
            return true;
        }
        for (;;) {
            if (!member()) return false;
            skip_space();
            if (at_ == end_) return false;
            char c = *at_++;
            if (c == close) return true;
            if (c != ',') return false;
            skip_space();
        }
    }

    // Printable ASCII and the escapes of one character, into text_.
    bool string() {
        ++at_;
        text_.clear();
        for (;;) {
            const char* from = at_;
            while (at_ != end_ && plain(*at_))
                ++at_;
            text_.append(from, at_);
            if (at_ == end_) return false;
            char c = *at_++;
            if (c == '"') return true;
            if (c != '\\' || at_ == end_) return false;
            switch (*at_++) {
            case '"': text_ += '"'; break;
            case '\\': text_ += '\\'; break;
            case '/': text_ += '/'; break;
            case 'b': text_ += '\b'; break;
            case 'f': text_ += '\f'; break;
            case 'n': text_ += '\n'; break;
            case 'r': text_ += '\r'; break;
            case 't': text_ += '\t'; break;
            default: return false;
            }
        }
    }

    static bool plain(char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    }

    // JSON's grammar of numbers; integers are read as the library reads them (unsigned
    // without a sign, signed with one), the others by strtod as the library does.
    bool number() {
        const char* from = at_;
        bool negative = *at_ == '-';
        if (negative) ++at_;
        if (at_ == end_ || !digit(*at_)) return false;
        if (*at_ == '0')
            ++at_;
        else
            skip_digits();
        bool integer = true;
        if (at_ != end_ && *at_ == '.') {
            integer = false;
            ++at_;
            if (at_ == end_ || !digit(*at_)) return false;
            skip_digits();
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integer = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !digit(*at_)) return false;
            skip_digits();
        }
        if (integer) {
            uint64_t v = 0;
            for (const char* d = from + (negative ? 1 : 0); d != at_; ++d) {
                auto digit_value = static_cast<uint64_t>(*d - '0');
                if (v > (UINT64_MAX - digit_value) / 10) return false;
                v = v * 10 + digit_value;
            }
            if (!negative) return sax_.number_unsigned(v);
            if (v > uint64_t{1} << 63) return false;
            return sax_.number_integer(static_cast<int64_t>(0 - v));
        }
        auto size = static_cast<size_t>(at_ - from);
        if (size >= sizeof number_) return false;
        std::memcpy(number_, from, size);
        number_[size] = '\0';
        char* stop = nullptr;
        double v = std::strtod(number_, &stop);
        if (stop != number_ + size || !std::isfinite(v)) return false;
        text_.clear();
        return sax_.number_float(v, text_);
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }
    void skip_digits() {
        while (at_ != end_ && digit(*at_))
            ++at_;
    }

    bool word(std::string_view w) {
        if (static_cast<size_t>(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    const char* at_;
    const char* end_;
    Sax& sax_;
    std::string text_;
    char number_[64];
};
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
        {
            JsonReader reader;
            if (detail::PlainJsonScan<JsonReader>(text, reader).run())
                return {std::move(reader.root_), std::nullopt};
        }
        return read_by_library(text);
    }

    // The library's parser alone: what `read` falls back to, and what tests hold it equal to.
    static std::pair<Json, std::optional<JsonFault>> read_by_library(std::string_view text) {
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
    // joins its array's stack once read whole, so the one being read is the next. A deep
    // path shows its first and last levels only, so that a message stays short.
    std::string path(size_t levels) const {
        std::vector<std::string> parts;
        for (size_t i = 0; i < levels && i < open_.size(); ++i) {
            const Open& o = open_[i];
            // An open value's stack ends where the next open value of its kind begins.
            size_t end = o.is_array ? items_.size() : members_.size();
            for (size_t k = i + 1; k < open_.size(); ++k)
                if (open_[k].is_array == o.is_array) {
                    end = open_[k].first;
                    break;
                }
            if (o.is_array)
                parts.push_back("[" + std::to_string(end - o.first) + "]");
            else if (end > o.first)
                parts.push_back(path_key("", members_[end - 1].first));
        }
        std::string p;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts.size() > shown_levels && i == shown_levels - 2) {
                p += "...";
                i = parts.size() - 2;
            } else if (!p.empty() && parts[i][0] != '[' && !p.ends_with("...")) {
                p += ".";
            }
            p += parts[i];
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
