/*
 * Turns each trace event into one line of JSON and hands it to the output. The members t, frame,
 * scene and ev come first, in that order, then those that the kind of event calls for. The small
 * append helpers build the text piece by piece in a string that the writer keeps between events,
 * so one writer formats one event at a time.
 */
#include "engine/host/trace_json.h"

#include <cstdio>

namespace rt {

namespace {
void append_string(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Starts with a comma, so a member must already stand before it; the key goes in unescaped.
void append_key(std::string& out, const char* key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void append_number(std::string& out, double v, const char* format) {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}
} // namespace

void JsonTraceWriter::record(const TraceStamp& stamp, const TraceEvent& e) {
    std::string& o = line_;
    o.clear();
    o += "{\"t\":";
    append_number(o, stamp.t, "%.6f");
    append_key(o, "frame");
    o += std::to_string(stamp.frame);
    append_key(o, "scene");
    append_string(o, stamp.scene);
    append_key(o, "ev");
    append_string(o, ev_name(e.ev));
    auto str = [&](const char* key, std::string_view v) {
        append_key(o, key);
        append_string(o, v);
    };
    auto flag = [&](const char* key, bool v) {
        append_key(o, key);
        o += v ? "true" : "false";
    };
    auto integer = [&](const char* key, int v) {
        append_key(o, key);
        o += std::to_string(v);
    };
    // The event's fields are shared between kinds, so the case decides what each means: component
    // is written as "class" for a step.
    switch (e.ev) {
    case Ev::load: str("name", e.name); integer("index", e.value); break;
    case Ev::active: str("object", e.object); flag("on", e.on); break;
    case Ev::enabled: str("object", e.object); str("component", e.component); flag("on", e.on); break;
    case Ev::step: str("class", e.component); str("name", e.name); break;
    case Ev::panel: integer("value", e.value); break;
    case Ev::anim:
        str("object", e.object);
        str("clip", e.name);
        append_key(o, "fade");
        append_number(o, e.number, "%.3f");
        break;
    case Ev::text: str("object", e.object); str("text", e.text); break;
    case Ev::pref:
        str("key", e.name);
        integer("value", e.value);
        // Written only on failure; a line without "stored" means the value was stored.
        if (!e.on) flag("stored", false);
        break;
    case Ev::sdk: str("call", e.name); str("args", e.text); break;
    case Ev::subscribe:
    case Ev::unsubscribe:
        str("event", e.name);
        if (e.value) integer("view", e.value);
        break;
    case Ev::log: str("line", e.text); break;
    case Ev::audio: str("object", e.object); str("what", e.text); break;
    case Ev::spawn:
    case Ev::remove: str("object", e.object); break;
    case Ev::quit: break;
    }
    o += "}\n";
    // A kill right after a write must not leave the file holding progress the trace lacks.
    out_.write(o, e.ev == Ev::pref);
}

} // namespace rt
