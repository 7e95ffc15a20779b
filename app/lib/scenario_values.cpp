/*
 * Checks JSON values from a scenario against the descriptions of script fields and states, and
 * compares expected events with those in the trace. The two misfit functions return nullopt for a
 * value that fits, and otherwise a phrase for what was wanted, which a caller can put into a
 * message. Arguments of ad calls go through sdk_args, which turns them into the texts the trace
 * uses or throws ArgError; event_matches then hands these to args_match. The state shared here is
 * constant tables, so the calls need no order.
 */
#include "app/lib/scenario_values.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace app::values {

namespace {

using json = nlohmann::json;

std::string members_text(const rt::FieldDesc& f) {
    std::string out;
    for (const char* m : f.members)
        out += (out.empty() ? "" : ", ") + std::string(m);
    return out;
}

// Null is the one way to say "none": an empty string is refused.
bool is_name_or_null(const json& v) {
    return v.is_null() || (v.is_string() && !v.get_ref<const std::string&>().empty());
}

// An empty array passes, while a single empty or non-string element refuses the whole list.
bool is_names(const json& v) {
    if (!v.is_array()) return false;
    for (const json& e : v)
        if (!e.is_string() || e.get_ref<const std::string&>().empty()) return false;
    return true;
}

// A number written with a fraction, even 3.0, is stored as a float and so is refused.
bool is_int32(const json& v) {
    if (!v.is_number_integer()) return false;
    // Unsigned values are tested apart, since 18446744073709551615 read as int64_t would become -1
    // and pass the range test below.
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    int64_t i = v.get<int64_t>();
    return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
}

constexpr const char* sizes[] = {"standard", "large", "medium_rectangle", "smart", "adaptive"};
// A flag's place in this list is the number of its bit in align_bits, whose loop also counts to 6,
// so the list and that count must change together.
constexpr const char* flags[] = {"top", "vcenter", "bottom", "left", "hcenter", "right"};

// The flags of an alignment as the trace writes it ("top|hcenter"), as a set of bits; -1
// when a word is no flag.
int align_bits(std::string_view text) {
    // "none" counts only as the whole text; joined to a flag it is an unknown word and gives -1.
    if (text == "none") return 0;
    // "top|hcenter" sets bit 0 and bit 4, which makes 17, and "hcenter|top" gives the same. A
    // repeated flag changes nothing.
    int bits = 0;
    while (true) {
        size_t bar = text.find('|');
        std::string_view word = text.substr(0, bar);
        int i = 0;
        for (; i < 6 && word != flags[i]; ++i) {
        }
        // Empty words end here too, so an empty text, a doubled bar or a bar at the end gives -1.
        if (i == 6) return -1;
        bits |= 1 << i;
        if (bar == std::string_view::npos) return bits;
        text.remove_prefix(bar + 1);
    }
}

std::string one_of(std::span<const char* const> names) {
    std::string out;
    for (const char* n : names)
        out += (out.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    return out;
}

using Type = EventKey::Type;
constexpr EventKey load_keys[] = {
    {"scene", Type::text}, {"name", Type::text}, {"index", Type::integer}};
constexpr EventKey active_keys[] = {
    {"scene", Type::text}, {"object", Type::text}, {"on", Type::flag}};
constexpr EventKey enabled_keys[] = {
    {"scene", Type::text}, {"object", Type::text}, {"component", Type::text}, {"on", Type::flag}};
constexpr EventKey step_keys[] = {
    {"scene", Type::text}, {"class", Type::text}, {"name", Type::text}};
constexpr EventKey panel_keys[] = {{"scene", Type::text}, {"value", Type::integer}};
constexpr EventKey anim_keys[] = {
    {"scene", Type::text}, {"object", Type::text}, {"clip", Type::text}, {"fade", Type::number}};
constexpr EventKey text_keys[] = {
    {"scene", Type::text}, {"object", Type::text}, {"text", Type::text}};
constexpr EventKey pref_keys[] = {
    {"scene", Type::text}, {"key", Type::text}, {"value", Type::integer}};
constexpr EventKey sdk_keys[] = {{"scene", Type::text}, {"call", Type::text}, {"args", Type::args}};
constexpr EventKey subscription_keys[] = {
    {"scene", Type::text}, {"event", Type::text}, {"view", Type::integer}};
constexpr EventKey log_keys[] = {{"scene", Type::text}, {"line", Type::text}};
constexpr EventKey audio_keys[] = {
    {"scene", Type::text}, {"object", Type::text}, {"what", Type::text}};
constexpr EventKey object_keys[] = {{"scene", Type::text}, {"object", Type::text}};
constexpr EventKey quit_keys[] = {{"scene", Type::text}};

// The spans point into the key tables above, which live as long as the program, so event_keys can
// hand them out without copying.
struct EventKind {
    const char* ev;
    std::span<const EventKey> keys;
};
const EventKind event_kinds[] = {
    {"load", load_keys},
    {"active", active_keys},
    {"enabled", enabled_keys},
    {"step", step_keys},
    {"panel", panel_keys},
    {"anim", anim_keys},
    {"text", text_keys},
    {"pref", pref_keys},
    {"sdk", sdk_keys},
    {"subscribe", subscription_keys},
    {"unsubscribe", subscription_keys},
    {"log", log_keys},
    {"audio", audio_keys},
    {"spawn", object_keys},
    {"remove", object_keys},
    {"quit", quit_keys},
};

// The trace writes a fade with three decimals.
constexpr double fade_tolerance = 0.0005;

} // namespace

std::optional<std::string> field_misfit(const rt::FieldDesc& f, const json& v) {
    switch (f.kind) {
    case rt::FieldKind::object:
        if (!is_name_or_null(v)) return "the name of an object, or null for none";
        break;
    case rt::FieldKind::audio_source:
        if (!is_name_or_null(v)) return "the name of an object with an audio source, or null";
        break;
    case rt::FieldKind::ui_text:
        if (!is_name_or_null(v)) return "the name of an object with a UI text, or null";
        break;
    case rt::FieldKind::object_list:
        if (!is_names(v)) return "an array of names of objects";
        break;
    case rt::FieldKind::number:
        // The type is tested first because get<double> throws on a non-number. The last test
        // refuses values such as 1e39, which a double holds but a float can't.
        if (!v.is_number() || !std::isfinite(v.get<double>()) ||
            std::abs(v.get<double>()) > std::numeric_limits<float>::max())
            return "a number";
        break;
    case rt::FieldKind::integer:
        if (!is_int32(v)) return "a 32-bit integer";
        break;
    case rt::FieldKind::flag:
        if (!v.is_boolean()) return "true or false";
        break;
    case rt::FieldKind::enumeration: {
        // Built before the tests because both refusals below use it. With three members it ends in
        // "a value 0 to 2".
        std::string what = "one of " + members_text(f) + " or a value 0 to " +
                           std::to_string(static_cast<int>(f.members.size()) - 1);
        if (v.is_string()) {
            for (const char* m : f.members)
                if (v.get_ref<const std::string&>() == m) return std::nullopt;
            return what;
        }
        if (!v.is_number_integer() || !is_int32(v) || v.get<int64_t>() < 0 ||
            v.get<int64_t>() >= static_cast<int64_t>(f.members.size()))
            return what;
        break;
    }
    case rt::FieldKind::clip:
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            return "the name of a clip of the object's own animation component";
        break;
    case rt::FieldKind::clip_list:
        if (!is_names(v)) return "an array of clips of the object's own animation component";
        break;
    // Unlike the name of an animation clip, an empty string passes here and for a texture; null
    // doesn't.
    case rt::FieldKind::audio_clip:
        if (!v.is_string()) return "the name of a sound";
        break;
    case rt::FieldKind::texture:
        if (!v.is_string()) return "the name of an image";
        break;
    }
    return std::nullopt;
}

namespace {
// Nine significant digits are enough to tell any two floats apart, and the longest such text, with
// sign and exponent, fits the buffer.
std::string bound_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
} // namespace

std::optional<std::string> state_misfit(const rt::StateDesc& d, const json& v) {
    const double widest = std::numeric_limits<float>::max();
    // Limits at the full range of a float count as no limits, so the message then names no range.
    bool bounded = d.lowest > -widest || d.highest < widest;
    // For an index the message gives only the lower end, but within still tests both limits of the
    // description.
    std::string range = d.entries ? " from 0, an index into the script's list"
                        : bounded ? " from " + bound_text(d.lowest) + " to " + bound_text(d.highest)
                                  : "";
    auto within = [&](double x) { return x >= d.lowest && x <= d.highest; };
    switch (d.kind) {
    case rt::StateKind::number:
        if (!v.is_number() || !within(v.get<double>())) return "a number" + range;
        break;
    case rt::StateKind::integer: {
        bool fits = v.is_number_integer() &&
                    (v.is_number_unsigned()
                         ? v.get<uint64_t>() <= INT32_MAX
                         : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX);
        // The order matters: fits has to fail first for a non-number, because get<double> would
        // throw on it.
        if (!fits || !within(v.get<double>())) return "a 32-bit integer" + range;
        break;
    }
    case rt::StateKind::flag:
        if (!v.is_boolean()) return "true or false";
        break;
    case rt::StateKind::enumeration: {
        std::string list = "one of " + one_of(d.members);
        if (v.is_string()) {
            for (const char* m : d.members)
                if (v.get_ref<const std::string&>() == m) return std::nullopt;
            return list;
        }
        // An unsigned value too large for int64_t reads as negative, so the comparison with 0
        // refuses it.
        if (!v.is_number_integer() || v.get<int64_t>() < 0 ||
            v.get<int64_t>() >= static_cast<int64_t>(d.members.size()))
            return list + " (or its value)";
        break;
    }
    // These kinds refuse whatever is given, null included.
    case rt::StateKind::object:
    case rt::StateKind::script:
    case rt::StateKind::count:
        return "nothing: the class forms this reference itself";
    }
    return std::nullopt;
}

// In the order the trace writes them.
constexpr const char* arg_keys[] = {
    "size", "align", "view", "adaptive_banners", "privacy_dialog", "agreement_url", "privacy_url"};

// The result follows the order of arg_keys, not that of the object: {"align": "top", "size":
// "smart"} yields size first, then align.
Args sdk_args(const json& object) {
    // Unknown keys need a pass of their own, since the loop below looks up only known ones and
    // would silently skip a misspelled key.
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* k : arg_keys)
            known = known || item.key() == k;
        if (!known)
            throw ArgError(item.key(),
                           "unknown argument; ad service calls take " + one_of(arg_keys));
    }
    Args out;
    for (const char* k : arg_keys) {
        auto it = object.find(k);
        if (it == object.end()) continue;
        std::string key = k;
        const json& v = *it;
        // Throws, so the lines after a call to it run only with a value that passed.
        auto refuse = [&](const std::string& what) { throw ArgError(key, "expected " + what); };
        if (key == "size") {
            // A value that isn't a string becomes "", which no size equals, so one refusal covers
            // both cases.
            std::string s = v.is_string() ? v.get<std::string>() : "";
            bool known = false;
            for (const char* n : sizes)
                known = known || s == n;
            if (!known) refuse("a banner size kind: " + one_of(sizes));
            out.emplace_back(key, s);
        } else if (key == "align") {
            // The flags are kept as written, in their own order; args_match later compares them as
            // bits.
            if (!v.is_string() || align_bits(v.get<std::string>()) < 0)
                refuse("alignment flags joined by |, of " + one_of(flags) + " (or \"none\")");
            out.emplace_back(key, v.get<std::string>());
        } else if (key == "view") {
            // Accepts 1 to 4294967295. Larger unsigned values either exceed the limit or turn
            // negative as int64_t, and fail in both cases.
            if (!v.is_number_integer() || v.get<int64_t>() < 1 ||
                v.get<int64_t>() > std::numeric_limits<uint32_t>::max())
                refuse("a banner view number, from 1");
            out.emplace_back(key, std::to_string(v.get<int64_t>()));
        } else if (key == "adaptive_banners" || key == "privacy_dialog") {
            if (!v.is_boolean()) refuse("true or false");
            out.emplace_back(key, v.get<bool>() ? "on" : "off");
        } else {
            // The keys left for this branch are agreement_url and privacy_url, tested only for
            // being strings.
            if (!v.is_string()) refuse("an address");
            out.emplace_back(key, v.get<std::string>());
        }
    }
    return out;
}

// Each expected pair must occur among the space-separated key=value words, in whatever order.
// Extra written words are ignored, so an empty expectation matches any text.
bool args_match(std::string_view written, const Args& expected) {
    for (const auto& [key, value] : expected) {
        bool found = false;
        std::string_view rest = written;
        while (!rest.empty() && !found) {
            size_t space = rest.find(' ');
            std::string_view word = rest.substr(0, space);
            // After the last word rest becomes empty, which ends the loop.
            rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
            size_t eq = word.find('=');
            // The split is at the first equals sign, so an address with more of them in its query
            // stays whole.
            if (eq == std::string_view::npos || word.substr(0, eq) != key) continue;
            std::string_view got = word.substr(eq + 1);
            // "left|top" matches "top|left", as both give 9. Values from sdk_args never give -1
            // here, so a written alignment with an unknown flag can't match them. When the value
            // differs, the search goes on to later words with the same key.
            found = key == "align" ? align_bits(got) == align_bits(value) : got == value;
        }
        if (!found) return false;
    }
    return true;
}

// An unknown event gives an empty span.
std::span<const EventKey> event_keys(std::string_view ev) {
    for (const EventKind& k : event_kinds)
        if (ev == k.ev) return k.keys;
    return {};
}

// Only the wanted keys are compared: others in the event are ignored, and with no keys the kind
// alone decides.
bool event_matches(const nlohmann::ordered_json& event, std::string_view ev, const json& keys) {
    auto kind = event.find("ev");
    if (kind == event.end() || !kind->is_string() || kind->get<std::string>() != ev) return false;
    for (const auto& [key, want] : keys.items()) {
        auto got = event.find(key);
        if (got == event.end()) return false;
        // Stays false when no branch below takes the wanted value, so null, an array, or a
        // fraction under a key other than "fade" never matches.
        bool same = false;
        // Comes before the "args" branch, so arguments wanted as a string must equal the written
        // text exactly, order included.
        if (want.is_string() && got->is_string()) {
            same = got->get<std::string>() == want.get<std::string>();
        } else if (key == "args" && want.is_object()) {
            // A bad argument in the wanted object makes sdk_args throw, and the ArgError passes on
            // to the caller.
            same = got->is_string() && args_match(got->get<std::string>(), sdk_args(want));
        } else if (key == "fade") {
            // A wanted 0.3333 matches a written 0.333 but not 0.334. This stands before the
            // integer branch so that a wanted 1 also matches a fade written as 1.0.
            same = got->is_number() &&
                   std::abs(got->get<double>() - want.get<double>()) <= fade_tolerance;
        } else if (want.is_boolean()) {
            same = got->is_boolean() && got->get<bool>() == want.get<bool>();
        } else if (want.is_number_integer()) {
            // Both sides must be stored as integers: a wanted 3 doesn't match a written 3.0.
            same = got->is_number_integer() && got->get<int64_t>() == want.get<int64_t>();
        }
        if (!same) return false;
    }
    return true;
}

} // namespace app::values
