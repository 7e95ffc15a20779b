/*
 * Plays levels without a human and writes what happens as a readable timeline. play_levels hands
 * the requested levels to a Pilot, which follows each scene's walkthrough: it steps the world
 * frame by frame, steers the movement input, presses buttons and fills a LevelReport. A Timeline
 * listens to the world's trace and, after each frame, compares what is on screen with what it last
 * reported. PlayTimeline offers the same timeline to a caller that drives the world itself. Waits
 * are measured on the world's clock, which the pilot moves on by stepping frames.
 */
#include "app/lib/autopilot.h"

#include "engine/movement_input.h"
#include "engine/wayfinding.h"
#include "shell/GamePlay.h"
#include "shell/MENU.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr double reading_time = 1.0; // a player reads a panel before pressing its button
constexpr double menu_time_limit = 30;

// A panel's text is a title and its lines: "Nurse: Welcome ... We are glad ...".
std::string one_line(std::string_view text) {
    std::string s(text);
    // Only the first line break becomes a colon: "Nurse\nHello\nthere" gives "Nurse: Hello there".
    if (size_t first = s.find('\n'); first != std::string::npos) s.replace(first, 1, ": ");
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

GamePlay* level_controller(rt::World& w) {
    return w.find_first<GamePlay>();
}

// The panel position of an object, or -1 when it is not one of the level's panels.
int panel_index(rt::World& w, rt::ObjectId id) {
    GamePlay* gp = level_controller(w);
    if (!gp) return -1;
    for (size_t i = 0; i < gp->level_items.size(); ++i)
        if (gp->level_items[i] == id) return static_cast<int>(i);
    return -1;
}

bool under_a_panel(rt::World& w, rt::ObjectId id) {
    // The climb starts at the parent, so a panel or button does not count as being under itself.
    for (rt::ObjectId p = w.parent(id); w.alive(p); p = w.parent(p))
        if (panel_index(w, p) >= 0 || w.button(p)) return true;
    return false;
}

// The first text on the object or below it.
std::string text_of(rt::World& w, rt::ObjectId id) {
    // An object's own text is returned even when it is empty; the children are searched, depth
    // first, only if the object has no text at all.
    if (rt::UiText* t = w.text(id)) return one_line(t->text);
    for (rt::ObjectId child : w.children(id))
        if (std::string s = text_of(w, child); !s.empty()) return s;
    return {};
}

// Turns the trace into lines a person can follow.
class Timeline final : public rt::TraceSink {
  public:
    // A null out silences the timeline: say, record and after_frame then return at once.
    Timeline(rt::World& world, std::ostream* out) : w_(world), out_(out) {}

    double level_start = 0;

    void say(const std::string& line) {
        if (!out_) return;
        char stamp[32];
        // With now at 75.5 and level_start at 60 the stamp reads 15.50, padded to eight
        // characters.
        std::snprintf(stamp, sizeof stamp, "%8.2f  ", w_.now() - level_start);
        *out_ << stamp << line << '\n';
    }

    void record(const rt::TraceStamp&, const rt::TraceEvent& e) override {
        if (!out_) return;
        // Here the change is only noted; the screen is read in after_frame, so several events in
        // one frame lead to one look at the final state.
        if (e.ev == rt::Ev::load || e.ev == rt::Ev::active || e.ev == rt::Ev::spawn ||
            e.ev == rt::Ev::remove)
            shown_changed_ = true;
        switch (e.ev) {
        case rt::Ev::load:
            level_start = w_.now();
            // The value -1 means nothing reported yet. For open_buttons_ it also keeps notice_menu
            // from announcing levels that were open from the start.
            panel_ = -1;
            page_ = -1;
            open_buttons_ = -1;
            *out_ << "\n== " << e.name << " ==\n";
            break;
        case rt::Ev::active:
            describe_activation(e);
            break;
        case rt::Ev::anim:
            // The walker's walk and idle clips are left out, as they would add a line at each
            // start and stop.
            if (e.object != walker_ || (e.name != "walk" && e.name != "idle"))
                say(std::string(e.object) + " plays \"" + std::string(e.name) + "\"");
            break;
        case rt::Ev::pref:
            say(std::string(e.on ? "completion recorded: " : "completion NOT recorded: ") +
                std::string(e.name) + " = " + std::to_string(e.value) +
                (e.on ? "" : " (the preferences file refused the write)"));
            break;
        case rt::Ev::sdk:
            if (e.name == "show_interstitial")
                say("an interstitial ad is shown");
            else if (e.name == "show_rewarded")
                say("a rewarded video is shown");
            else if (e.name == "show_banner")
                say("a banner ad is shown (" + std::string(e.text) + ")");
            else if (e.name == "hide_banner")
                say("a banner ad is hidden (" + std::string(e.text) + ")");
            break;
        case rt::Ev::spawn:
            say(text_or_name(e.object) + " appears");
            break;
        case rt::Ev::quit:
            say("the game quits");
            break;
        default:
            break;
        }
    }

    void set_walker(std::string_view name) { walker_ = name; }

    // What is on screen is read after each frame, as a player would notice it: the view,
    // the panel or menu page shown, the countdown, the level buttons that open. The panel
    // and the view change only with the events that show, hide, add or remove objects.
    void after_frame() {
        if (!out_) return;
        bool shown_changed = shown_changed_;
        shown_changed_ = false;
        if (shown_changed) notice_panel();
        // The page and the selectable state are plain values read from the menu and its buttons,
        // so they are compared every frame and not only after a noted event.
        notice_menu();
        if (shown_changed) {
            rt::ObjectId seen = w_.seen_camera();
            if (!(seen == camera_)) {
                camera_ = seen;
                if (seen) say("view: " + std::string(w_.name(seen)));
            }
        }
        GamePlay* gp = level_controller(w_);
        // Without a level controller the countdown counts as stopped.
        bool running = gp && gp->time_bool;
        if (running != countdown_running_) {
            countdown_running_ = running;
            std::string left = gp && gp->TimerBar ? text_of(w_, gp->TimerBar) : "";
            say(running ? "the countdown runs (" + left + ")" : "the countdown stops at " + left);
        }
    }

  private:
    void notice_panel() {
        GamePlay* gp = level_controller(w_);
        // If several panels are active, the last one in level_items wins: with 1 and 4 active,
        // shown is 4.
        int shown = -1;
        if (gp)
            for (size_t i = 0; i < gp->level_items.size(); ++i)
                if (w_.active(gp->level_items[i])) shown = static_cast<int>(i);
        if (shown == panel_) return;
        panel_ = shown;
        if (shown < 0) {
            say("no panel");
            return;
        }
        // shown can be 0 or more only when gp was found, so gp is not null here.
        std::string t = text_of(w_, gp->level_items[static_cast<size_t>(shown)]);
        say("panel " + std::to_string(shown) + (t.empty() ? " (empty)" : ": " + t));
    }

    void notice_menu() {
        MENU* menu = w_.find_first<MENU>();
        if (!menu) {
            // Forgetting the page makes a later menu report its page again, even if it is the same
            // one.
            page_ = -1;
            return;
        }
        if (menu->item_value != page_) {
            page_ = menu->item_value;
            // A value outside the page list is remembered but never used as an index.
            if (page_ >= 0 && static_cast<size_t>(page_) < menu->menu_items.size())
                say("menu page: " + text_of(w_, menu->menu_items[static_cast<size_t>(page_)]));
        }
        int open = 0;
        for (rt::ObjectId b : menu->lvl_buttons)
            if (rt::UiButton* ub = w_.button(b); ub && ub->selectable) ++open;
        if (open != open_buttons_) {
            // Names are written only when a known count grows: from 2 to 3 the button missing from
            // opened_ is named, from -1 to 2 none is.
            if (open > open_buttons_ && open_buttons_ >= 0)
                for (rt::ObjectId b : menu->lvl_buttons)
                    if (rt::UiButton* ub = w_.button(b); ub && ub->selectable && !was_open(b))
                        say("the menu opens \"" + text_of(w_, b) + "\"");
            open_buttons_ = open;
            // Rebuilt only after the loop above, which still needs the previous list.
            opened_.clear();
            for (rt::ObjectId b : menu->lvl_buttons)
                if (rt::UiButton* ub = w_.button(b); ub && ub->selectable) opened_.push_back(b);
        }
    }

    bool was_open(rt::ObjectId b) const {
        return std::find(opened_.begin(), opened_.end(), b) != opened_.end();
    }

    std::string text_or_name(std::string_view name) {
        rt::ObjectId id = w_.find_object(name);
        std::string t = id ? text_of(w_, id) : "";
        return t.empty() ? std::string(name) : "\"" + t + "\"";
    }

    void describe_activation(const rt::TraceEvent& e) {
        rt::ObjectId id = w_.find_object(e.object);
        // Cameras, buttons and panels get their lines elsewhere, and what lies inside a panel or
        // button belongs to that parent.
        if (!id || w_.is_camera(id) || w_.button(id)) return;
        if (panel_index(w_, id) >= 0 || under_a_panel(w_, id)) return;
        if (w_.text(id)) {
            if (e.on) say("bubble: \"" + text_of(w_, id) + "\"");
            return;
        }
        // What remains is a marker, something with animation clips, or an object that gets no
        // line. The label of its look is preferred to its scene name.
        rt::Look* look = w_.look(id);
        std::string label = look && !look->label.empty() ? look->label : std::string(e.object);
        if (look && look->shape == "marker")
            say((e.on ? "a marker lights up: " : "marker reached: ") + label);
        else if (w_.clips(id))
            say(label + (e.on ? " is there" : " leaves the view"));
    }

    rt::World& w_;
    std::ostream* out_;
    std::string walker_ = "player";
    rt::ObjectId camera_;
    // Starts true so that the first after_frame reports the panel and view that are already there.
    bool shown_changed_ = true;
    bool countdown_running_ = false;
    int panel_ = -1;
    int page_ = -1;
    int open_buttons_ = -1;
    std::vector<rt::ObjectId> opened_;
};

} // namespace

struct PlayTimeline::Impl {
    rt::World& world;
    Timeline timeline;
};

PlayTimeline::PlayTimeline(rt::World& world, std::ostream& out)
    : impl_(std::make_unique<Impl>(Impl{world, Timeline(world, &out)})) {
    // Registered only once it sits in its final place on the heap, because the trace goes on
    // calling this very object until the destructor removes it.
    world.trace().add(impl_->timeline);
}

PlayTimeline::~PlayTimeline() {
    // The world must still exist here, so a PlayTimeline has to be destroyed before its world.
    impl_->world.trace().remove(impl_->timeline);
}

void PlayTimeline::pressed(rt::ObjectId button) {
    impl_->timeline.say("the player presses \"" + text_of(impl_->world, button) + "\"");
}

void PlayTimeline::after_frame() {
    impl_->timeline.after_frame();
}

namespace {

class Pilot {
  public:
    Pilot(rt::World& w, rt::SimulatedAdNetwork& ads, const rt::SceneLibrary& scenes,
          const AutopilotOptions& o)
        : w_(w), ads_(ads), scenes_(scenes), o_(o), timeline_(w, o.timeline) {
        w_.trace().add(timeline_);
    }
    ~Pilot() { w_.trace().remove(timeline_); }

    LevelReport play(int level) {
        LevelReport r;
        r.level = level;
        // Scene 0 is the menu, so valid levels run from 1 to count() - 1; with 11 scenes that is 1
        // to 10.
        if (level <= 0 || level >= scenes_.count())
            return fail(r, "there is no level " + std::to_string(level) + " in the build");
        std::span<const rt::WalkStep> route = scenes_.walkthrough(level);
        if (route.empty()) return fail(r, "level " + std::to_string(level) + " has no walkthrough");
        if (w_.active_scene_index() != level && !choose_in_menu(level, r)) return r;
        // Taken after the menu part, so game_time and the level's time limit cover the level
        // alone.
        double start = w_.now();
        timeline_.level_start = start;
        countdown_ran_ = false;
        walked_ = 0;
        // The network's counts are not reset between levels, so the difference is reported: 2
        // before and 3 after gives 1 for this level.
        int interstitials = ads_.count("show_interstitial");
        int banners = ads_.count("show_banner");
        rt::ObjectId walker = w_.find_object("player");
        if (!walker) walker = w_.find_object("Player");
        timeline_.set_walker(w_.name(walker));
        for (const rt::WalkStep& a : route) {
            bool done = false;
            switch (a.kind) {
            case rt::WalkStep::walk_to:
                done = walk(walker, a, start, r);
                break;
            case rt::WalkStep::press:
                done = press_when_shown(a.object, start, r);
                break;
            case rt::WalkStep::leave:
                done = leave(a.object, start, r, level);
                break;
            }
            // The first step that fails ends the route, since later steps build on it. The figures
            // below are still filled in.
            if (!done) break;
        }
        r.game_time = w_.now() - start;
        r.countdown_ran = countdown_ran_;
        r.walked = walked_;
        r.interstitials = ads_.count("show_interstitial") - interstitials;
        r.banners = ads_.count("show_banner") - banners;
        return r;
    }

    // A player glances at what the game shows before putting it down.
    void look_around(double seconds) {
        for (double until = w_.now() + seconds; w_.now() < until;)
            frame();
    }

  private:
    void frame() {
        // The world moves first; the recorder, the timeline and the caller's hook then see the
        // finished frame.
        w_.step(o_.dt);
        if (o_.record) o_.record->frame();
        timeline_.after_frame();
        if (o_.after_frame) o_.after_frame(w_);
        // Stays true once set, so a countdown that has stopped by the end of the level is still
        // reported.
        if (GamePlay* gp = level_controller(w_); gp && gp->time_bool) countdown_ran_ = true;
    }

    bool out_of_time(double start, LevelReport& r, const std::string& waiting_for) {
        // Records the failure itself, so callers only have to return false.
        if (w_.now() - start <= o_.level_time_limit) return false;
        fail(r, "stuck waiting for " + waiting_for);
        return true;
    }

    LevelReport& fail(LevelReport& r, std::string why) {
        r.failure = std::move(why);
        timeline_.say("autopilot gives up: " + r.failure);
        return r;
    }

    bool pressable(rt::ObjectId b) {
        rt::UiButton* ub = w_.button(b);
        return ub && w_.active(b) && ub->selectable;
    }

    bool press(rt::ObjectId b, LevelReport& r) {
        // The button's text and name are read before the press, which may load another scene and
        // take the button away.
        timeline_.say("the player presses \"" + text_of(w_, b) + "\"");
        if (o_.record) o_.record->press(w_.name(b));
        if (auto error = w_.press(b)) {
            fail(r, *error);
            return false;
        }
        // A press can change a page or panel at once, so the screen is read here and not one frame
        // later.
        timeline_.after_frame();
        return true;
    }

    // Waits until the button shows and can be pressed, reads a moment, presses.
    bool press_when_shown(const std::string& name, double start, LevelReport& r) {
        rt::ObjectId b = w_.find_object(name);
        if (!b) {
            fail(r, "the scene has no button '" + name + "'");
            return false;
        }
        while (!pressable(b)) {
            if (out_of_time(start, r, "the button '" + name + "'")) return false;
            frame();
        }
        for (double until = w_.now() + reading_time; w_.now() < until;)
            frame();
        // The button may have closed during the reading time. The wait then begins again with the
        // same start, so the retry gets no fresh time allowance.
        if (!pressable(b)) return press_when_shown(name, start, r);
        return press(b, r);
    }

    bool choose_in_menu(int level, LevelReport& r) {
        if (w_.active_scene_index() != 0) {
            fail(r, "level " + std::to_string(level) +
                        " is reached from the menu, but the game is in " +
                        std::string(w_.active_scene_name()));
            return false;
        }
        double start = w_.now();
        std::string name = "Level" + std::to_string(level) + "Button";
        rt::ObjectId b = w_.find_object(name);
        if (!b) return fail(r, "the menu has no button '" + name + "'"), false;
        // A level button that is not active is taken to be on a page that PlayButton opens, so
        // that one is pressed first.
        if (!w_.active(b) && !press_when_shown("PlayButton", start, r)) return false;
        for (int i = 0; i < 3; ++i)
            frame(); // the menu shows the level page
        if (!pressable(b)) {
            fail(r, "the button of level " + std::to_string(level) + " is not selectable");
            return false;
        }
        for (double until = w_.now() + reading_time; w_.now() < until;)
            frame();
        if (!press(b, r)) return false;
        // Frames are run until the level is the active scene, for at most 30 game seconds counted
        // from the start of this function, reading time included.
        while (w_.active_scene_index() != level) {
            if (w_.now() - start > menu_time_limit) return fail(r, "the level did not load"), false;
            frame();
        }
        return true;
    }

    // Walks to a target once the story shows it; done on arrival, or when the story
    // takes the target away after it was seen (a marker reached, a place arrived at).
    bool walk(rt::ObjectId walker, const rt::WalkStep& a, double start, LevelReport& r) {
        rt::ObjectId target = w_.find_object(a.object);
        auto* stick = w_.script_on<rt::MovementInput>(walker);
        if (!target || !stick) {
            fail(r, !target ? "the scene has no '" + a.object + "'"
                            : "the doctor has no movement input");
            return false;
        }
        bool seen = false;
        bool planned = false;
        rt::WayFollower way;
        for (;;) {
            if (!w_.alive(stick->object())) return fail(r, "the doctor is gone"), false;
            bool shown = w_.active(target);
            seen = seen || shown;
            // A walker that has become inactive also ends the step, but only if the target was
            // seen before.
            if (seen && (!shown || !w_.active(walker))) break;
            rt::Vec3 at = w_.position(walker);
            rt::Vec3 d = w_.position(target) - at;
            // Height is ignored: a target 3 away along the ground and 2 higher is at distance 3.
            d.y = 0;
            float dist = rt::length(d);
            if (shown && dist <= a.within) break;
            if (out_of_time(start, r, "the way to '" + a.object + "'")) return false;
            if (shown) {
                // The way round the walls is planned once the target shows.
                if (!planned || way.stale(w_.position(target))) {
                    // Planned on the first frame that shows the target, and again only when the
                    // way reports itself stale for the target's present position.
                    planned = true;
                    if (!way.plan(w_, at, w_.position(target), stick->radius, a.within))
                        return fail(r, "no way to '" + a.object + "' around the walls"), false;
                }
                rt::Vec3 leg = way.aim(at, w_.position(target)) - at;
                leg.y = 0;
                // The distance one frame covers at full stick. With speed 2 and dt 0.05 it is 0.1,
                // so a leg of 0.04 steers with 0.4 and a leg of 1 with the full 1, which avoids
                // overshooting.
                float reach = stick->speed * o_.dt;
                steer(*stick, rt::normalized(leg) * std::min(1.0f, rt::length(leg) / reach));
            } else {
                steer(*stick, {});
            }
            frame();
            // Measured from the real change of position, so steering against a wall adds no
            // distance.
            rt::Vec3 moved = w_.position(walker) - at;
            moved.y = 0;
            walked_ += rt::length(moved);
        }
        // The stick is centred and one frame is run, so the next step starts without leftover
        // steering.
        steer(*stick, {});
        frame();
        return true;
    }

    void steer(rt::MovementInput& stick, rt::Vec3 direction) {
        // Compared before the new direction is set, so the recorder gets changes only and no
        // repeats.
        if (o_.record && !(stick.steering() == direction))
            o_.record->steer(direction, w_.name(stick.object()));
        stick.steer(direction);
    }

    bool leave(const std::string& button, double start, LevelReport& r, int level) {
        std::string key = "unlock" + std::to_string(level);
        rt::ObjectId b = w_.find_object(button);
        GamePlay* gp = level_controller(w_);
        // All conditions must hold in the same frame: a controller, the value 3, the saved
        // preference at 1 and a pressable button. For level 4 the preference is "unlock4".
        while (!(gp && GamePlay::lvl_item_value == 3 && w_.pref(key) == 1 && pressable(b))) {
            if (out_of_time(start, r, "the completion panel")) return false;
            frame();
            gp = level_controller(w_);
        }
        // The loop ends only with gp set. Timer is read before the press, because leaving the
        // level may take the controller away.
        r.countdown_left = gp->Timer;
        // Set before the way out, so a report can be completed and still carry a failure from
        // leaving.
        r.completed = true;
        return press_when_shown(button, start, r) && settle(level, r);
    }

    // After leaving, the next scene comes within a few seconds (the menu's comes after 2 s).
    bool settle(int level, LevelReport& r) {
        double until = w_.now() + 10;
        // Any other scene counts as having left, be it the menu or another level.
        while (w_.active_scene_index() == level) {
            if (w_.now() > until) return fail(r, "the level's way out led nowhere"), false;
            frame();
        }
        return true;
    }

    rt::World& w_;
    rt::SimulatedAdNetwork& ads_;
    const rt::SceneLibrary& scenes_;
    // Held by reference, so the options must outlive the pilot.
    const AutopilotOptions& o_;
    Timeline timeline_;
    bool countdown_ran_ = false;
    float walked_ = 0;
};

} // namespace

std::vector<LevelReport> play_levels(rt::World& world, rt::SimulatedAdNetwork& ads,
                                     const rt::SceneLibrary& scenes,
                                     const AutopilotOptions& options) {
    Pilot pilot(world, ads, scenes, options);
    std::vector<LevelReport> reports;
    for (int level : options.levels) {
        reports.push_back(pilot.play(level));
        // The report of a level that was not completed is kept as the last one, and the remaining
        // levels are not tried.
        if (!reports.back().completed) break;
    }
    // Also runs after a failure, so the timeline covers one more second of play.
    pilot.look_around(1.0);
    return reports;
}
