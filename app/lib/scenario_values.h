#pragma once

// What scenario values must be to fit what they name: a script field that `set` writes,
// the arguments of an ad service call, the keys of a trace event. The reader checks a file
// with these; the runner checks with them what only the scene can tell.

#include "engine/script.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::values {

// What a value must be to fit the field; nothing when it fits as far as the value itself
// tells (whether a named object exists is for the scene to say).
std::optional<std::string> field_misfit(const rt::FieldDesc& f, const nlohmann::json& v);

// Likewise for what a class keeps itself and a scenario may write: a number or integer
// within the range the game keeps it in, a flag, a member's name or value. An index into
// a list of the script's own is checked against the list when the step runs.
std::optional<std::string> state_misfit(const rt::StateDesc& d, const nlohmann::json& v);

using Args = std::vector<std::pair<std::string, std::string>>;

// An argument that does not fit: its key, and what was expected of it.
struct ArgError : std::invalid_argument {
    ArgError(std::string key, const std::string& what)
        : std::invalid_argument(what), key(std::move(key)) {}
    std::string key;
};

// The arguments of an ad service call as an object of keys and values, in the words the
// trace writes them: {"size": "large", "align": "bottom|left", "view": 2}. Throws ArgError
// when one does not fit.
Args sdk_args(const nlohmann::json& object);
// The arguments the trace writes for a call ("size=large align=bottom|left") hold every one
// of `expected`; alignments are compared as sets of flags.
bool args_match(std::string_view written, const Args& expected);

// The keys a trace event of that kind may be matched on ("scene" goes with every kind);
// empty when the kind is not one of the trace's.
struct EventKey {
    const char* key;
    enum Type { text, flag, integer, number, args } type;
};
std::span<const EventKey> event_keys(std::string_view ev);
// A recorded event (as the trace writes it, keys in its order) has every key and value of
// `keys`.
bool event_matches(const nlohmann::ordered_json& event, std::string_view ev,
                   const nlohmann::json& keys);

} // namespace app::values
