#include "web/host/api.h"

#include "app/classes.h"
#include "app/lib/figure_check.h"
#include "app/lib/refused_writes.h"
#include "app/lib/scenario.h"
#include "app/lib/scenario_text.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/movement_input.h"
#include "web/host/local_preferences.h"
#include "web/host/recorder.h"

#include <nlohmann/json.hpp>

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr float frame_time = 1.0f / 60;

// The page's GUI: eight passes a frame, so a scene's fade-in from black (a tenth of the
// opacity per second of game time on every pass) reads clearly within a second and is
// gone after 1.25 s; each tap brings two passes more, as a layout and an event pass.
rt::Device page_device() {
    rt::Device d;
    d.gui_passes = 8;
    d.input_gui_passes = 2;
    return d;
}

EM_JS(void, console_warn, (const char* text), { console.warn(UTF8ToString(text)); });
const std::filesystem::path scenes_dir = "scenes";

// Notices what changes the set of objects, and which full-screen ad was asked for.
class Watcher final : public rt::TraceSink {
  public:
    bool objects_changed = true;
    bool banners_changed = true;
    int ad_kind = 0; // as HS_AD_OPEN
    double ad_shown_at = 0;

    void record(const rt::TraceStamp& stamp, const rt::TraceEvent& e) override {
        if (e.ev == rt::Ev::load || e.ev == rt::Ev::spawn || e.ev == rt::Ev::remove)
            objects_changed = true;
        if (e.ev != rt::Ev::sdk) return;
        if (e.name == "create_banner" || e.name == "destroy_banner") banners_changed = true;
        if (e.name == "show_interstitial" || e.name == "show_rewarded") {
            ad_kind = e.name == "show_interstitial" ? 1 : 2;
            ad_shown_at = stamp.t;
        }
    }
};

// The browser's store as the game writes to it: each write the store refuses is noted in
// the recording, so that its replay refuses the same one.
class NotedRefusals final : public rt::Preferences {
  public:
    NotedRefusals(rt::Preferences& store, web::Recorder& recorder)
        : store_(store), recorder_(recorder) {}
    int32_t get(std::string_view key) const override { return store_.get(key); }
    std::vector<std::pair<std::string, int32_t>> entries() const override {
        return store_.entries();
    }

  private:
    bool store(std::string_view key, int32_t value) override {
        bool stored = store_.set(key, value);
        if (!stored) recorder_.refused_write(writes());
        return stored;
    }
    rt::Preferences& store_;
    web::Recorder& recorder_;
};

// A recording played back: its steps are the input, frame by frame.
struct Replay {
    app::Scenario scenario;
    size_t next = 0;        // the step to do next
    int64_t frames_left = 0; // of the frames step being played
    bool stopped = false;    // at a step `hospital run` stops at too; hospital_error() says why
};

// The one game the page runs.
struct Host {
    rt::SceneLibrary::SceneTexts files; // as handed over, by path in the scenes folder
    std::optional<rt::SceneLibrary> scenes;
    std::unique_ptr<rt::Preferences> store;  // where the values live
    std::unique_ptr<rt::Preferences> prefs;  // the game's writes to it, as the recording has them
    web::LocalPreferences* local = nullptr; // the store when it is the browser's
    rt::TraceText trace;
    std::string trace_text;
    std::unique_ptr<app::Session> session; // after the trace and the store it writes to
    Watcher watcher;
    std::unique_ptr<web::Recorder> recorder;
    std::optional<Replay> replay;
    rt::Device device = page_device();
    double interstitial_interval = 0; // the frequency cap of the plays started

    uint32_t epoch = 0;
    std::vector<rt::ObjectId> order; // scene order at the last description
    std::vector<std::string> texts;  // as last seen, by index
    std::vector<int32_t> text_versions;
    std::vector<std::string> textures;
    std::vector<rt::BannerView> banners;
    std::vector<int32_t> snapshot = std::vector<int32_t>(HS_HEADER_WORDS);

    std::string error, describe_text, text_out, recording_text, clashes_text;
    std::string stopped; // why the world may not go on (a scene it loaded was bad), or empty

    rt::World* world() { return session ? &session->world() : nullptr; }
};

Host& host() {
    static Host h; // the page's one game, reached from the C API
    return h;
}

int fail(std::string message) {
    host().error = std::move(message);
    return 1;
}

void put_float(int32_t& word, float v) {
    std::memcpy(&word, &v, sizeof word);
}

// Names an error of the path handed over, or empty when it names a file under scenes/.
std::string path_problem(std::string_view path) {
    if (path.empty()) return "expected a file name, found nothing";
    std::filesystem::path p(path);
    if (p.is_absolute()) return "expected a path inside the scenes folder, found an absolute one";
    for (const auto& part : p)
        if (part == ".." || part == ".")
            return "expected a path inside the scenes folder, found \"" + part.string() + "\"";
    return {};
}

int texture_id(Host& h, std::string_view name) {
    for (size_t i = 0; i < h.textures.size(); ++i)
        if (h.textures[i] == name) return static_cast<int>(i);
    h.textures.emplace_back(name);
    return static_cast<int>(h.textures.size() - 1);
}

int index_of(const Host& h, rt::ObjectId id) {
    if (!id) return -1;
    for (size_t i = 0; i < h.order.size(); ++i)
        if (h.order[i] == id) return static_cast<int>(i);
    return -1;
}

json look_json(const rt::Look& l) {
    json j = {{"shape", l.shape},
              {"colour", l.colour},
              {"label", l.label},
              {"size", {l.size.x, l.size.y, l.size.z}}};
    if (!l.role.empty()) j["role"] = l.role;
    if (!l.pose.empty()) j["pose"] = l.pose;
    if (l.rest) j["rest"] = *l.rest;
    if (l.solid) j["solid"] = true;
    return j;
}

void describe(Host& h) {
    rt::World& w = *h.world();
    h.order = w.objects();
    h.texts.assign(h.order.size(), {});
    h.text_versions.assign(h.order.size(), 0);
    json objects = json::array();
    for (size_t i = 0; i < h.order.size(); ++i) {
        rt::ObjectId id = h.order[i];
        json o = {{"index", i}, {"name", w.name(id)}, {"parent", index_of(h, w.parent(id))}};
        if (const rt::Look* l = w.look(id)) o["look"] = look_json(*l);
        if (w.is_camera(id)) o["camera"] = true;
        if (w.is_modal(id)) o["modal"] = true;
        if (const rt::UiText* t = w.text(id)) {
            o["text"] = t->text;
            h.texts[i] = t->text;
        }
        if (w.button(id)) o["button"] = true;
        if (const rt::ClipPlayer* c = w.clips(id)) {
            o["clips"] = c->clips;
            json poses = json::array();
            for (const std::string& clip : c->clips) {
                std::string_view pose = h.scenes->pose_of(clip, w.look(id));
                poses.push_back(pose.empty() ? "idle" : pose);
            }
            o["poses"] = std::move(poses);
        }
        if (const rt::AudioSource* a = w.audio(id))
            o["audio"] = {{"clip", a->clip}, {"loop", a->loop}};
        objects.push_back(std::move(o));
    }
    h.epoch += 1;
    h.describe_text = json{{"scene", w.active_scene_name()}, {"epoch", h.epoch},
                           {"stride", h.scenes->stride()}, {"objects", std::move(objects)}}
                          .dump(-1, ' ', false, json::error_handler_t::replace);
}

// The joystick the player holds: on the doctor, the first walker among active objects.
rt::MovementInput* stick(rt::World& w) {
    return w.find_first<rt::MovementInput>();
}

void write_snapshot(Host& h) {
    rt::World& w = *h.world();
    if (h.watcher.objects_changed) {
        h.watcher.objects_changed = false;
        describe(h);
    }
    if (h.watcher.banners_changed) {
        h.watcher.banners_changed = false;
        h.banners = h.session->ads().banners();
    }
    const auto& draws = w.gui().draws;
    size_t objects_at = HS_HEADER_WORDS;
    size_t draws_at = objects_at + h.order.size() * HO_WORDS;
    size_t banners_at = draws_at + draws.size() * HD_WORDS;
    std::vector<int32_t>& s = h.snapshot;
    s.resize(banners_at + h.banners.size() * HB_WORDS);

    s[HS_VERSION] = HOSPITAL_SNAPSHOT_VERSION;
    s[HS_OBJECT_COUNT] = static_cast<int32_t>(h.order.size());
    s[HS_FRAME] = static_cast<int32_t>(w.frame());
    put_float(s[HS_TIME], static_cast<float>(w.now()));
    s[HS_CAMERA] = index_of(h, w.seen_camera());
    s[HS_QUIT] = w.quit_requested();
    s[HS_PREFS_OK] = hospital_prefs_ok();
    s[HS_EPOCH] = static_cast<int32_t>(h.epoch);
    s[HS_SCREEN_W] = w.gui().screen_width;
    s[HS_SCREEN_H] = w.gui().screen_height;
    s[HS_DRAW_COUNT] = static_cast<int32_t>(draws.size());
    s[HS_DRAWS] = static_cast<int32_t>(draws_at);
    s[HS_BANNER_COUNT] = static_cast<int32_t>(h.banners.size());
    s[HS_BANNERS] = static_cast<int32_t>(banners_at);
    s[HS_OBJECTS] = static_cast<int32_t>(objects_at);
    const rt::SimulatedAdNetwork& ads = h.session->ads();
    bool open = ads.ad_open();
    s[HS_AD_OPEN] = open ? h.watcher.ad_kind : 0;
    double left = h.watcher.ad_shown_at + ads.settings().ad_open_seconds - w.now();
    put_float(s[HS_AD_SECONDS], open ? static_cast<float>(std::max(0.0, left)) : 0.0f);
    // Played out only once the last step's frames have run too, not when it is taken.
    bool playing = h.replay && (h.replay->next < h.replay->scenario.steps.size() ||
                                h.replay->frames_left > 0);
    s[HS_REPLAY] = !h.replay ? 0 : h.replay->stopped ? 3 : playing ? 1 : 2;
    s[HS_MODAL] = w.modal_shown();
    s[HS_WALKER] = stick(w) != nullptr;

    for (size_t i = 0; i < h.order.size(); ++i) {
        rt::ObjectId id = h.order[i];
        int32_t* o = &s[objects_at + i * HO_WORDS];
        int32_t flags = w.active(id) ? HF_ACTIVE : 0;
        if (const rt::UiButton* b = w.button(id); b && b->selectable) flags |= HF_SELECTABLE;
        const rt::AudioSource* a = w.audio(id);
        if (a && a->enabled) flags |= HF_AUDIO_ENABLED;
        if (a && a->playing) flags |= HF_AUDIO_PLAYING;
        o[HO_FLAGS] = flags;
        rt::Vec3 p = w.position(id), f = w.forward(id);
        put_float(o[HO_POSITION], p.x);
        put_float(o[HO_POSITION + 1], p.y);
        put_float(o[HO_POSITION + 2], p.z);
        put_float(o[HO_FORWARD], f.x);
        put_float(o[HO_FORWARD + 1], f.y);
        put_float(o[HO_FORWARD + 2], f.z);
        const rt::ClipPlayer* c = w.clips(id);
        o[HO_CLIP] = c ? c->current : -1;
        o[HO_CLIP_FROM] = c ? c->faded_from : -1;
        put_float(o[HO_BLEND], c ? c->blend(w.now()) : 1.0f);
        if (const rt::UiText* t = w.text(id); t && t->text != h.texts[i]) {
            h.texts[i] = t->text;
            h.text_versions[i] += 1;
        }
        o[HO_TEXT_VERSION] = h.text_versions[i];
        put_float(o[HO_VOLUME], a ? a->volume : 0.0f);
        o[HO_ONE_SHOTS] = a ? static_cast<int32_t>(a->one_shots) : 0;
    }
    for (size_t i = 0; i < draws.size(); ++i) {
        const rt::GuiDraw& d = draws[i];
        int32_t* o = &s[draws_at + i * HD_WORDS];
        o[HD_TEXTURE] = texture_id(h, d.texture);
        float values[] = {d.x, d.y, d.w, d.h, d.color.r, d.color.g, d.color.b, d.color.a};
        for (size_t k = 0; k < 8; ++k)
            put_float(o[HD_RECT + k], values[k]);
        o[HD_DEPTH] = d.depth;
    }
    for (size_t i = 0; i < h.banners.size(); ++i) {
        rt::BannerView v = h.banners[i];
        int32_t* o = &s[banners_at + i * HB_WORDS];
        o[HB_VIEW] = static_cast<int32_t>(v);
        o[HB_SHOWN] = ads.banner_exists(v) && ads.banner_shown(v) && ads.banner_loaded(v);
        o[HB_SIZE] = ads.banner_exists(v) ? static_cast<int32_t>(ads.banner_size(v)) : 0;
        o[HB_ALIGN] = ads.banner_exists(v) ? ads.banner_align(v) : 0;
    }
}

// A fresh world on these preferences, in the first scene; the old one ends first.
void begin(Host& h, std::unique_ptr<rt::Preferences> store, std::unique_ptr<rt::Preferences> prefs,
           uint64_t seed, const rt::AdNetworkSettings& ads, int first_scene) {
    h.session.reset();
    h.stopped.clear();
    h.trace.clear();
    h.prefs = std::move(prefs);
    h.store = std::move(store);
    h.watcher = Watcher{};
    h.session = std::make_unique<app::Session>(
        app::Session::Setup{*h.scenes, game_classes(), *h.prefs, ads, seed, &h.trace});
    rt::World& w = h.session->world();
    w.trace().add(h.watcher);
    w.set_device(h.device);
    w.load_now(first_scene);
    write_snapshot(h);
}

// Reads the files handed over, kept in memory (every scene, or the menu's alone with the rest left to
// hospital_check_scene); the game running goes on unless they load.
int open_scenes(Host& h, rt::SceneLibrary::Reading reading) {
    try {
        rt::SceneLibrary fresh = rt::SceneLibrary::open(scenes_dir, h.files, game_classes(), reading);
        h.session.reset(); // the old world refers to the old scenes
        h.scenes.emplace(std::move(fresh));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

// The joystick's deflection as the world receives it: let go when it is no number; at most
// length 1, scaled before it is quantised so that a huge one keeps its direction.
rt::Vec3 quantised(float x, float z) {
    if (!std::isfinite(x) || !std::isfinite(z)) return {};
    double length = std::hypot(static_cast<double>(x), static_cast<double>(z));
    double scale = length > 1 ? 1 / length : 1;
    auto q = [scale](float v) { return static_cast<float>(std::round(v * scale * 1024) / 1024); };
    return {q(x), 0, q(z)};
}

// The walker a steer step names, as `hospital run` finds it; empty with `why` when none.
rt::MovementInput* replay_walker(rt::World& w, const std::string& object, std::string& why) {
    std::string scene = app::text::in_quotes(w.active_scene_name());
    rt::ObjectId who = !object.empty()            ? w.find_object(object)
                       : w.find_object("player") ? w.find_object("player")
                                                 : w.find_object("Player");
    if (!who) {
        why = object.empty() ? "no object named \"player\" or \"Player\" in scene " + scene +
                                   "; name the walker with \"object\""
                             : "no object named " + app::text::in_quotes(object) + " in scene " + scene;
        return nullptr;
    }
    auto* m = w.script_on<rt::MovementInput>(who);
    if (!m) why = app::text::in_quotes(w.name(who)) + " has no MovementInput to steer";
    return m;
}

// Does the replay's inputs up to its next frame; false once it has played out or stopped
// at a step that cannot be done, with the runner's message in the host's error.
bool replay_inputs(Host& h) {
    Replay& r = *h.replay;
    rt::World& w = *h.world();
    while (r.frames_left == 0 && !r.stopped) {
        if (r.next >= r.scenario.steps.size()) return false;
        const app::Step& step = r.scenario.steps[r.next++];
        std::string why;
        if (const auto* f = std::get_if<app::steps::Frames>(&step.action)) {
            r.frames_left = f->count;
        } else if (const auto* s = std::get_if<app::steps::Steer>(&step.action)) {
            if (rt::MovementInput* m = replay_walker(w, s->object, why)) m->steer(s->direction);
        } else if (const auto* p = std::get_if<app::steps::Press>(&step.action)) {
            std::vector<rt::ObjectId> buttons;
            for (const std::string& name : p->objects) {
                buttons.push_back(w.find_object(name));
                if (!buttons.back() && why.empty())
                    why = "no object named " + app::text::in_quotes(name) + " in scene " +
                          app::text::in_quotes(w.active_scene_name());
            }
            size_t at = 0;
            std::optional<std::string> refused;
            if (why.empty()) refused = w.press_in_turn(buttons, &at);
            if (refused)
                why = buttons.size() == 1 ? *refused
                                          : "press " + std::to_string(at + 1) + " of " +
                                                std::to_string(buttons.size()) + " (" +
                                                app::text::in_quotes(p->objects[at]) + "): " + *refused;
        } else if (const auto* d = std::get_if<app::steps::SetDevice>(&step.action)) {
            w.set_device(d->device);
        }
        if (!why.empty()) {
            r.stopped = true;
            h.error = "step " + std::to_string(step.index) + " (" + step.label + "): " + why;
        }
    }
    if (r.stopped) return false;
    r.frames_left -= 1;
    return true;
}

// An exception must never cross into the page's JavaScript: the C functions end in this,
// which keeps its message as the error and gives the failing call's answer.
template <class T> T caught(T answer) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            host().error = e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            host().error = "an unknown failure";
        } catch (...) {
        }
    }
    return answer;
}

void caught() noexcept {
    caught(0);
}

// A failure in the middle of a frame or a press leaves the world half done: it goes no
// further, and every later step answers with the same error.
int stop() noexcept {
    int r = caught(1);
    try {
        host().stopped = host().error;
    } catch (...) {
    }
    return r;
}

} // namespace

extern "C" {

int hospital_put_file(const char* path, const char* text) try {
    std::string_view p = path ? path : "";
    if (std::string why = path_problem(p); !why.empty())
        return fail(std::string("scene file \"") + std::string(p) + "\": " + why);
    host().files.insert_or_assign(std::filesystem::path(p).lexically_normal().generic_string(),
                                  std::string(text ? text : ""));
    return 0;
} catch (...) {
    return caught(1);
}

int hospital_start(uint32_t seed) try {
    Host& h = host();
    if (int r = open_scenes(h, rt::SceneLibrary::Reading::first_scene)) return r;
    h.replay.reset();
    auto local = std::make_unique<web::LocalPreferences>();
    h.local = local.get();
    h.recorder = std::make_unique<web::Recorder>(seed, local->entries(), h.device,
                                                 h.interstitial_interval);
    auto prefs = std::make_unique<NotedRefusals>(*local, *h.recorder);
    begin(h, std::move(local), std::move(prefs), seed,
          {.interstitial_min_interval = h.interstitial_interval}, 0);
    for (const std::string& problem : h.local->problems()) {
        h.world()->diagnose(problem);
        console_warn(problem.c_str());
    }
    return 0;
} catch (...) {
    return caught(1);
}

int hospital_start_replay(const char* recording) try {
    Host& h = host();
    if (int r = open_scenes(h, rt::SceneLibrary::Reading::every_scene)) return r;
    try {
        Replay replay{app::parse_scenario(recording ? recording : "", "recording", game_classes())};
        app::check_scenes(replay.scenario, *h.scenes);
        for (const app::Step& step : replay.scenario.steps) {
            bool playable = std::holds_alternative<app::steps::Frames>(step.action) ||
                            std::holds_alternative<app::steps::Steer>(step.action) ||
                            std::holds_alternative<app::steps::Press>(step.action) ||
                            std::holds_alternative<app::steps::SetDevice>(step.action);
            if (!playable)
                return fail("recording: steps[" + std::to_string(step.index) +
                            "]: expected frames, steer, press or device, found " + step.label);
        }
        const app::Scenario& s = replay.scenario;
        int first = s.scene ? (s.scene->name.empty() ? s.scene->index
                                                     : h.scenes->index_of(s.scene->name))
                            : 0;
        auto store = std::make_unique<rt::MemoryPreferences>();
        for (const auto& [key, value] : s.prefs)
            store->set(key, value);
        auto prefs = std::make_unique<app::RefusedWrites>(*store, s.prefs_refused);
        h.local = nullptr;
        h.recorder.reset();
        h.device = s.device;
        uint64_t seed = s.seed;
        rt::AdNetworkSettings ads = s.ads;
        h.replay = std::move(replay);
        begin(h, std::move(store), std::move(prefs), seed, ads, first);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
} catch (...) {
    return caught(1);
}

int hospital_check_scene(void) try {
    Host& h = host();
    if (!h.scenes) {
        fail("the game has not started");
        return -1;
    }
    h.scenes->check_next();
    return h.scenes->unchecked();
} catch (...) {
    return caught(-1);
}

const char* hospital_error(void) try {
    return host().error.c_str();
} catch (...) {
    return caught("");
}

int hospital_step(int frames) try {
    Host& h = host();
    if (!h.stopped.empty()) return fail(h.stopped);
    rt::World* w = h.world();
    if (!w || frames <= 0 || (h.replay && h.replay->stopped)) return 0;
    for (int i = 0; i < frames; ++i) {
        if (h.replay && !replay_inputs(h) && h.replay->stopped) break;
        // Played out, the world goes on as if the player had let go.
        w->step(frame_time);
        if (h.watcher.objects_changed) {
            h.watcher.objects_changed = false;
            describe(h);
        }
    }
    if (h.recorder) h.recorder->frames(frames);
    write_snapshot(h);
    return 0;
} catch (...) {
    return stop();
}

void hospital_steer(float x, float z) try {
    Host& h = host();
    rt::World* w = h.world();
    if (!w || h.replay) return;
    rt::MovementInput* m = stick(*w);
    if (!m) return;
    rt::Vec3 v = quantised(x, z);
    rt::Vec3 now = m->steering();
    if (now.x == v.x && now.y == v.y && now.z == v.z) return;
    m->steer(v);
    if (h.recorder) h.recorder->steer(v, w->name(m->object()));
} catch (...) {
    caught();
}

int hospital_press(int object) try {
    Host& h = host();
    rt::World* w = h.world();
    if (!w) return fail("the game has not started");
    if (!h.stopped.empty()) return fail(h.stopped);
    if (h.replay) return fail("a recording is playing: its presses are the input");
    if (object < 0 || static_cast<size_t>(object) >= h.order.size() || !w->alive(h.order[object]))
        return fail("object " + std::to_string(object) + ": no such object in scene \"" +
                    std::string(w->active_scene_name()) + "\"");
    rt::ObjectId id = h.order[static_cast<size_t>(object)];
    // Named before the press: one that loads a scene at once ends the button with it.
    std::string name(w->name(id));
    if (std::optional<std::string> why = w->press(id)) return fail(*why);
    if (h.recorder) h.recorder->press(name);
    write_snapshot(h);
    return 0;
} catch (...) {
    return stop();
}

void hospital_set_reach(int reach) try {
    Host& h = host();
    if (h.replay) return;
    rt::Reachability r = reach <= 0   ? rt::Reachability::none
                         : reach == 1 ? rt::Reachability::mobile_data
                                      : rt::Reachability::local_network;
    if (h.device.reach == r) return;
    h.device.reach = r;
    if (rt::World* w = h.world()) {
        w->set_device(h.device);
        if (h.recorder) h.recorder->device(h.device);
    }
} catch (...) {
    caught();
}

int hospital_set_interstitial_interval(double seconds) try {
    if (!(seconds >= 0 && seconds <= 86400))
        return fail("interstitial interval: expected seconds from 0 to 86400, found " +
                    std::to_string(seconds));
    host().interstitial_interval = seconds;
    return 0;
} catch (...) {
    return caught(1);
}

uint32_t hospital_scene_epoch(void) try {
    return host().epoch;
} catch (...) {
    return caught(0u);
}

const char* hospital_describe(void) try {
    return host().describe_text.c_str();
} catch (...) {
    return caught("");
}

const void* hospital_snapshot(void) try {
    return host().snapshot.data();
} catch (...) {
    return caught<const void*>(nullptr);
}

const char* hospital_text(int object) try {
    Host& h = host();
    rt::World* w = h.world();
    h.text_out.clear();
    if (w && object >= 0 && static_cast<size_t>(object) < h.order.size())
        if (const rt::UiText* t = w->text(h.order[static_cast<size_t>(object)])) h.text_out = t->text;
    return h.text_out.c_str();
} catch (...) {
    return caught("");
}

const char* hospital_texture(int texture) try {
    const Host& h = host();
    if (texture < 0 || static_cast<size_t>(texture) >= h.textures.size()) return "";
    return h.textures[static_cast<size_t>(texture)].c_str();
} catch (...) {
    return caught("");
}

const char* hospital_scene(void) try {
    Host& h = host();
    h.text_out = h.world() ? std::string(h.world()->active_scene_name()) : "";
    return h.text_out.c_str();
} catch (...) {
    return caught("");
}

int hospital_prefs_ok(void) try {
    const Host& h = host();
    return !h.local || h.local->stored_all();
} catch (...) {
    return caught(0);
}

const char* hospital_figure_clashes(void) try {
    Host& h = host();
    json clashes = json::array();
    if (h.world())
        for (std::string& c : figure_clashes(*h.world(), *h.scenes)) clashes.push_back(std::move(c));
    h.clashes_text = clashes.dump(-1, ' ', false, json::error_handler_t::replace);
    return h.clashes_text.c_str();
} catch (...) {
    return caught("[]");
}

int hospital_prefs_pending(void) try {
    const Host& h = host();
    return h.local ? h.local->pending() : 0;
} catch (...) {
    return caught(0);
}

void hospital_store_committed(int ticket, int ok) try {
    Host& h = host();
    if (h.local) h.local->committed(ticket, ok != 0);
} catch (...) {
    caught();
}

const char* hospital_store_problems(void) try {
    Host& h = host();
    json problems = json::array();
    if (h.local)
        for (const std::string& p : h.local->problems()) problems.push_back(p);
    h.text_out = problems.dump();
    return h.text_out.c_str();
} catch (...) {
    return caught("[]");
}

const char* hospital_recording(void) try {
    Host& h = host();
    h.recording_text.clear();
    if (!h.recorder) return "";
    // Offered for saving only when the runner reads it back: a file `hospital run`
    // refuses would lose the play.
    try {
        h.recording_text = h.recorder->text();
        app::parse_scenario(h.recording_text, "recording", game_classes());
    } catch (const std::exception& e) {
        fail(std::string("the recording cannot be saved: ") + e.what());
        h.recording_text.clear();
    }
    return h.recording_text.c_str();
} catch (...) {
    return caught("");
}

const char* hospital_trace(void) try {
    Host& h = host();
    h.trace_text = h.trace.text();
    return h.trace_text.c_str();
} catch (...) {
    return caught("");
}

uint32_t hospital_trace_size(void) try {
    return static_cast<uint32_t>(host().trace.text().size());
} catch (...) {
    return caught(0u);
}

} // extern "C"
