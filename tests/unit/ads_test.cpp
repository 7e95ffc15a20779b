/*
 * Runs AdsManager and the overlay script in a simulated world, stepped frame by frame, with a
 * simulated ad network in place of a real one. A test builds its scenes, starts the world, lets a
 * second pass so that the network reports ready, and then sends button operations or injects
 * network events. Results are read from outside: the list of network calls, the log lines, the
 * objects present and the number of running sequences. Scene and device settings must be in place
 * before the step that reads them, so the order of set-up lines matters. The last group of tests
 * drives the network without a world, using a clock set by hand.
 */
#include "support.h"

#include "ads/AdsManager.h"
#include "ads/Loadingadsoff.h"
#include "engine/sim_ad_network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Type = AdsManager::BannerAdType;
using Pos = AdsManager::BannerAdPosition;
using PosRec = AdsManager::BannerAdPositionRec;

// Every wait in the world tests is counted in these frames, so a one-second pause ends on the 60th
// frame after it began and is still pending on the 59th.
constexpr int frames_per_second = 60;

// A manager object with its three templates as inactive children; the ad-loading
// template carries the overlay script that takes it away.
AdsManager& add_manager(rt::World& w, const std::string& name = "Ads") {
    // The templates are children of the manager's object, so they are kept across scene loads with
    // it and removed with it. They start inactive, which keeps the loading template's removal
    // script from running on the template itself.
    rt::ObjectId root = w.create_object(name);
    rt::ObjectId loading = w.create_object(name + "Loading", root, false);
    w.add_script(loading, Loadingadsoff::descriptor());
    rt::ObjectId no_internet = w.create_object(name + "NoInternet", root, false);
    rt::ObjectId no_video = w.create_object(name + "NoVideo", root, false);
    // The cast holds because the descriptor passed in is the one for AdsManager. The fields are
    // filled in after the script is attached, and a scene builder may overwrite them again,
    // because the manager reads them later, when it makes its views.
    auto& m = static_cast<AdsManager&>(*w.add_script(root, AdsManager::descriptor()));
    m.BannerType = Type::Banner;
    m.BannerPosition = Pos::Bottom;
    m.BannerPositionRec = PosRec::Top;
    m.AdloadingScreen = loading;
    m.nointernetconnect = no_internet;
    m.novideoload = no_video;
    return m;
}

// Fixture for the world tests. The network is declared before the world, so it is destroyed after
// it and the pointer the world holds stays valid for the world's whole life.
struct AdsTest : ::testing::Test {
    rt::SimulatedAdNetwork net;
    test::TestWorld tw{{&AdsManager::descriptor(), &Loadingadsoff::descriptor()}};
    std::vector<std::string> calls; // "call args", in the order the game made them
    // Null until the menu scene is built. It stays usable after later scene loads because the
    // first manager is kept across them, but not after a test removes that object.
    AdsManager* manager = nullptr;

    AdsTest() {
        tw.ads = &net;
        net.set_call_observer([this](std::string_view call, std::string_view args) {
            std::string line(call);
            // A call without arguments gets no trailing space, so the entries read "initialise"
            // and "load_banner view=1", and whole-line comparisons work.
            if (!args.empty()) line += " " + std::string(args);
            calls.push_back(line);
        });
    }

    // A menu-like scene with the manager and a level-like scene without one.
    void add_standard_scenes() {
        // The order of adding gives the scene index: menu is 0, where the world starts by default,
        // and level is 1, the target of the later load calls.
        tw.scenes.add("menu", [this](rt::World& w) {
            w.create_object("Logo");
            manager = &add_manager(w);
        });
        tw.scenes.add("level", [](rt::World& w) { w.create_object("Floor"); });
    }

    rt::World& start(int scene = 0) {
        rt::World& w = tw.start(scene);
        // The clock can only be set once the world exists. It ties the network's due times to
        // world time, so ready delays and ad lengths pass as frames are stepped.
        net.set_clock([&w] { return w.now(); });
        return w;
    }

    // The first frame runs the manager's first run; a second later the service is
    // ready and both banners have loaded.
    rt::World& start_ready(int scene = 0) {
        rt::World& w = start(scene);
        seconds(1);
        return w;
    }

    // Adding 0.5 before the cast rounds to the nearest frame, so a product that lands just under a
    // whole number does not lose one: 0.1 s gives 6 frames and 2.9 s gives 174.
    void seconds(double s) { tw.frames(static_cast<int>(s * frames_per_second + 0.5)); }

    // Counts written lines that contain the text. A log entry carries a repeat count, so the sum
    // uses that count instead of adding one per entry.
    int logged(std::string_view part) const {
        int n = 0;
        for (const rt::World::LogLine& line : tw.world->log_lines())
            if (line.text.find(part) != std::string::npos) n += static_cast<int>(line.times);
        return n;
    }
    // Compares the whole line, so a wrong prefix, a changed word or extra error text makes the
    // count fall to zero where a substring search would still match.
    int logged_exactly(std::string_view whole) const {
        int n = 0;
        for (const rt::World::LogLine& line : tw.world->log_lines())
            if (line.text == whole) n += static_cast<int>(line.times);
        return n;
    }
    // Tests take this total before an action and compare it afterwards, which catches lines nobody
    // expected as well as the expected ones.
    int log_total() const {
        int n = 0;
        for (const rt::World::LogLine& line : tw.world->log_lines())
            n += static_cast<int>(line.times);
        return n;
    }
    int objects_named(std::string_view name) const {
        int n = 0;
        for (rt::ObjectId id : tw.world->objects())
            n += tw.world->name(id) == name;
        return n;
    }
    // The templates lack the "(copy)" ending, so only copies made at run time are counted. The
    // names fit a manager added under the default name "Ads".
    int overlays() const { return objects_named("AdsLoading (copy)"); }
    int no_internet_notices() const { return objects_named("AdsNoInternet (copy)"); }
    int no_video_notices() const { return objects_named("AdsNoVideo (copy)"); }

    void set_device(int memory_mb, bool online) {
        tw->set_device(
            {.memory_mb = memory_mb,
             .reach = online ? rt::Reachability::local_network : rt::Reachability::none});
    }
    // A failed ASSERT here ends only this helper. The test that called it goes on and is marked as
    // failed.
    void call(std::string_view op) { ASSERT_TRUE(tw->host_call(*manager, op)); }
    // The event is due at the present world time but is not heard at once. Tests step one frame
    // afterwards to have it delivered.
    void inject(std::string kind, int code = 0, std::string message = {}, rt::BannerView view = 0) {
        ASSERT_TRUE(net.inject({.at = tw->now(),
                                .kind = std::move(kind),
                                .code = code,
                                .message = std::move(message),
                                .view = view}));
    }
    // The main view is created before the rectangle one, so it comes first in the list. This holds
    // only when both views exist; if the main one could not be made, index 0 is the rectangle
    // view.
    rt::BannerView main_view() const { return net.banners().at(0); }
    rt::BannerView rec_view() const { return net.banners().at(1); }
};

// ---- the class table

TEST(AdsManagerClass, SceneNamesMapToTheListedValuesAndOpsAreTheButtonOnes) {
    const rt::ScriptClass& cls = AdsManager::descriptor();
    std::vector<std::string> fields;
    for (const rt::FieldDesc& f : cls.fields)
        fields.emplace_back(f.name);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"BannerType", "BannerPosition", "BannerPositionRec",
                                        "AdloadingScreen", "nointernetconnect", "novideoload"}));
    // A scene names a member; its position in the list is the value it stores.
    auto members = [&](const char* field) {
        std::vector<std::string> out;
        // The field lookup is dereferenced without a check, so the helper must be given the name
        // of a field that exists.
        for (const char* m : cls.find_field(field)->members)
            out.emplace_back(m);
        return out;
    };
    EXPECT_EQ(members("BannerType"), (std::vector<std::string>{"Banner", "SmartBanner", "Adaptive",
                                                               "LargeBanner", "MediumRectangle"}));
    const std::vector<std::string> positions{"Top",     "Bottom",      "Center",    "TopRight",
                                             "TopLeft", "BottomRight", "BottomLeft"};
    EXPECT_EQ(members("BannerPosition"), positions);
    EXPECT_EQ(members("BannerPositionRec"), positions);
    // Ties the C++ enumerators to the name lists above. MediumRectangle is the fifth name, index
    // 4, and BottomLeft the seventh, index 6, so an entry inserted or moved on one side alone
    // fails here.
    EXPECT_EQ(static_cast<int32_t>(Type::MediumRectangle), 4);
    EXPECT_EQ(static_cast<int32_t>(Pos::BottomLeft), 6);
    EXPECT_EQ(static_cast<int32_t>(PosRec::Center), 2);
    std::vector<std::string> ops;
    for (const rt::OpDesc& o : cls.ops)
        ops.emplace_back(o.name);
    EXPECT_EQ(ops, (std::vector<std::string>{"ShowInterstitialAds", "ShowRewardedAds",
                                             "ShowBannerAdsV2", "HideBannerAdsV2",
                                             "ShowRecBannerAdsV2", "HideRecBannerAdsV2"}));
    EXPECT_TRUE(Loadingadsoff::descriptor().fields.empty());
}

// ---- start-up

TEST_F(AdsTest, FirstRunConfiguresAndInitialisesThenReadinessMakesBothViews) {
    add_standard_scenes();
    rt::World& w = start();
    EXPECT_TRUE(calls.empty()); // nothing before the first run
    // Already true before any frame has run, so the manager marks itself as kept in its creation
    // step and not in its first run.
    EXPECT_TRUE(w.kept_across_loads(manager->object()));
    tw.frames(1);
    // The main banner's show request at the first run finds no view yet: no call.
    EXPECT_EQ(calls, (std::vector<std::string>{"configure adaptive_banners=on privacy_dialog=on",
                                               "initialise"}));
    seconds(1);
    EXPECT_EQ(logged_exactly("[AdNet] OnSdkInitializedEvent, success:True, error: code 0: none"),
              1);
    // Each view is created and loaded before the next is created, the main one first. View numbers
    // start at 1, and other tests rely on 1 being the main view and 2 the rectangle.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "configure adaptive_banners=on privacy_dialog=on",
                         "initialise",
                         "create_banner size=standard align=bottom|hcenter",
                         "load_banner view=1",
                         "create_banner size=medium_rectangle align=top|hcenter",
                         "load_banner view=2",
                     }));
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad loaded"), 2);
    // Loading a banner does not put it on screen. That takes a separate show request made once the
    // view exists.
    EXPECT_FALSE(net.banner_shown(main_view()));
    // One initialisation line plus two banner-loaded lines. The memory test further down uses the
    // same three as its baseline.
    EXPECT_EQ(log_total(), 3);
}

TEST_F(AdsTest, ReadinessComesReadyDelayAfterTheFirstRun) {
    add_standard_scenes();
    net.set_settings({.ready_delay = 0.5});
    start();
    tw.frames(1 + 29); // the first run at 1/60 s; 0.5 s later is frame 31
    EXPECT_FALSE(net.ready());
    tw.frames(1);
    EXPECT_TRUE(net.ready());
    // Both views are created in the very frame that delivers the ready report, with no frame in
    // between.
    EXPECT_EQ(net.count("create_banner"), 2);
}

// ---- memory and reachability

TEST_F(AdsTest, MemoryAndReachabilityDecideWhatEachRequestShows) {
    // One row is a device state and what it must lead to. The overlay columns also serve as the
    // expected number of loaded queries, since a request that puts up the overlay goes on to ask
    // the network once.
    struct Case {
        int memory_mb;
        bool online;
        int overlays_after_interstitial;
        int overlays_after_rewarded;
        int no_video;
        int no_internet;
    };
    // The limit is strict: 1000 MB is refused and 1001 MB is accepted. The offline rows show the
    // order of the tests, because 1000 MB offline gives the no-video notice and 1001 MB offline
    // the no-internet one.
    const Case cases[] = {
        {1000, true, 0, 0, 1, 0},  // low memory: no interstitial, the no-video notice
        {1000, false, 0, 0, 1, 0}, // the memory test comes before the reachability test
        {1001, true, 1, 1, 0, 0},  // both go on and put up the overlay
        {1001, false, 0, 0, 0, 1}, // offline: nothing, or the no-internet notice
        {512, false, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory_mb) + (c.online ? " MB online" : " MB offline"));
        // A new network and world for each row, so counts, notices and log lines from one device
        // state cannot leak into the next.
        rt::SimulatedAdNetwork fresh;
        test::TestWorld t{{&AdsManager::descriptor(), &Loadingadsoff::descriptor()}};
        t.ads = &fresh;
        AdsManager* m = nullptr;
        t.scenes.add("menu", [&](rt::World& w) { m = &add_manager(w); });
        rt::World& w = t.start();
        t.frames(frames_per_second);
        // The device changes only after the start-up second, so each row begins with an
        // initialised network and both banners loaded, whatever its memory or reachability.
        w.set_device({.memory_mb = c.memory_mb,
                      .reach = c.online ? rt::Reachability::mobile_data : rt::Reachability::none});
        // A baseline taken before the request, so the check below measures only the sequences the
        // request adds.
        size_t sequences = w.running_sequences();
        auto count = [&](std::string_view name) {
            int n = 0;
            for (rt::ObjectId id : w.objects())
                n += w.name(id) == name;
            return n;
        };
        w.host_call(*m, "ShowInterstitialAds");
        EXPECT_EQ(count("AdsLoading (copy)"), c.overlays_after_interstitial);
        // The overlay's own removal and the pause before the ad: two sequences, or none.
        EXPECT_EQ(w.running_sequences(), sequences + 2 * c.overlays_after_interstitial);
        // The overlay lasts 60 frames and the five extra ones give a margin. The overlay count
        // after the rewarded request can then include nothing from the interstitial.
        t.frames(frames_per_second + 5); // the overlay has gone again
        EXPECT_EQ(fresh.count("interstitial_loaded"), c.overlays_after_interstitial);

        w.host_call(*m, "ShowRewardedAds");
        EXPECT_EQ(count("AdsLoading (copy)"), c.overlays_after_rewarded);
        EXPECT_EQ(count("AdsNoVideo (copy)"), c.no_video);
        EXPECT_EQ(count("AdsNoInternet (copy)"), c.no_internet);
        t.frames(frames_per_second + 5);
        EXPECT_EQ(fresh.count("rewarded_loaded"), c.overlays_after_rewarded);
        // The early returns write nothing: only the start-up lines are in the log.
        if (c.overlays_after_rewarded == 0) {
            int lines = 0;
            for (const rt::World::LogLine& line : w.log_lines())
                lines += line.times;
            // The three start-up lines and nothing more, even for the rows where a notice was put
            // up.
            EXPECT_EQ(lines, 3);
        }
    }
}

TEST_F(AdsTest, BannerShowsWaitForMoreThan1000MbWhileHidesWorkOnAnyDevice) {
    add_standard_scenes();
    start_ready();
    // Exactly 1000 MB must still refuse. Both views exist and are loaded by now, so memory is the
    // only thing that can stop the show calls.
    set_device(1000, true);
    call("ShowBannerAdsV2");
    call("ShowRecBannerAdsV2");
    EXPECT_EQ(net.count("show_banner"), 0);
    set_device(1001, true);
    call("ShowBannerAdsV2");
    call("ShowRecBannerAdsV2");
    EXPECT_EQ(net.count("show_banner"), 2);
    EXPECT_TRUE(net.banner_shown(main_view()));
    EXPECT_TRUE(net.banner_shown(rec_view()));
    // Memory goes back below the limit while both banners are on screen. If hiding had the same
    // memory test as showing, they could not be taken away on this device.
    set_device(1000, true);
    call("HideBannerAdsV2");
    call("HideRecBannerAdsV2");
    EXPECT_EQ(net.count("hide_banner"), 2);
    EXPECT_FALSE(net.banner_shown(main_view()));
    EXPECT_FALSE(net.banner_shown(rec_view()));
}

TEST_F(AdsTest, OfflineInterstitialMakesNoOverlayNoLineNoSequence) {
    add_standard_scenes();
    rt::World& w = start_ready();
    // 4096 MB is well over the memory limit, so reachability alone decides the result.
    set_device(4096, false);
    int lines = log_total();
    call("ShowInterstitialAds");
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(w.running_sequences(), 0u);
    // Twice the length of the pause, so a request that was merely delayed would have logged or
    // queried by the end of it.
    seconds(2);
    EXPECT_EQ(log_total(), lines);
    EXPECT_EQ(net.count("interstitial_loaded"), 0);
}

TEST_F(AdsTest, TwoOfflineRewardedRequestsMakeOneNotice) {
    add_standard_scenes();
    start_ready();
    set_device(4096, false);
    call("ShowRewardedAds");
    // The notice has no script that takes it away, so it is still there when the second request
    // arrives, and that request must find it instead of making another.
    seconds(0.5);
    call("ShowRewardedAds");
    EXPECT_EQ(no_internet_notices(), 1);
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(net.count("rewarded_loaded"), 0);
}

// ---- the overlay and the pause

TEST_F(AdsTest, TwoInterstitialRequestsWithinASecondShareOneOverlay) {
    add_standard_scenes();
    rt::World& w = start_ready();
    call("ShowInterstitialAds");
    EXPECT_EQ(w.running_sequences(), 2u); // the pause and the overlay's removal
    // The first request asks the network 1 s after it was made. The second comes at 0.5 s, runs
    // its own full pause and asks at 1.5 s, although the shared overlay is gone after 1 s.
    seconds(0.5);
    call("ShowInterstitialAds");
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(w.running_sequences(), 3u); // a second pause, no second overlay
    seconds(0.5);
    EXPECT_EQ(net.count("interstitial_loaded"), 1);
    EXPECT_EQ(net.count("show_interstitial"), 1);
    seconds(0.5);
    EXPECT_EQ(net.count("interstitial_loaded"), 2);
    EXPECT_EQ(net.count("show_interstitial"), 2);
}

TEST_F(AdsTest, OverlayTakesItselfAwayAfterASecondAndTheNextRequestMakesANewOne) {
    add_standard_scenes();
    rt::World& w = start_ready();
    call("ShowInterstitialAds");
    rt::ObjectId first = w.find_object("AdsLoading (copy)");
    ASSERT_TRUE(w.alive(first));
    // A top-level, active copy of the current scene; the template stays as it was.
    EXPECT_FALSE(w.alive(w.parent(first)));
    EXPECT_TRUE(w.active(first));
    EXPECT_FALSE(w.kept_across_loads(first));
    // The copy is switched on, not the template. An active template would run the removal script
    // and destroy itself, leaving nothing to copy for the next request.
    EXPECT_FALSE(w.active_self(manager->AdloadingScreen));
    // 59 frames and then one more pin the removal to the 60th frame exactly.
    tw.frames(frames_per_second - 1);
    EXPECT_TRUE(w.alive(first));
    tw.frames(1);
    EXPECT_FALSE(w.alive(first));
    EXPECT_TRUE(w.alive(manager->AdloadingScreen));
    call("ShowInterstitialAds");
    rt::ObjectId second = w.find_object("AdsLoading (copy)");
    EXPECT_TRUE(w.alive(second));
    // A different id shows that a new copy was made and the removed one was not brought back.
    EXPECT_NE(second, first);
}

TEST_F(AdsTest, OverlayReenabledStartsAnotherSecond) {
    // No manager here: the overlay script is tested alone on an object that is active from the
    // start.
    tw.scenes.add("menu", [](rt::World& w) {
        rt::ObjectId o = w.create_object("Overlay");
        w.add_script(o, Loadingadsoff::descriptor());
    });
    rt::World& w = start();
    rt::ObjectId o = w.find_object("Overlay");
    seconds(0.5);
    // Switching the object off does not stop the wait already running, and switching it on starts
    // another, which gives two sequences.
    w.host_set_active(o, false);
    w.host_set_active(o, true);
    EXPECT_EQ(w.running_sequences(), 2u);
    // 0.5 s before the switch and 0.5 s after it complete the first wait. The second wait is only
    // halfway when the object goes.
    seconds(0.5);
    EXPECT_FALSE(w.alive(o)); // the first second still ends with the removal
}

TEST_F(AdsTest, RewardedNotLoadedLogsAndShowsOneNoVideoNotice) {
    add_standard_scenes();
    net.set_settings({.rewarded_loaded = false});
    start_ready();
    call("ShowRewardedAds");
    // The overlay goes up although no ad is available, because the network is asked only after the
    // pause.
    EXPECT_EQ(overlays(), 1);
    seconds(1);
    EXPECT_EQ(logged_exactly("[AdNet] Reward video ad has not been cached."), 1);
    EXPECT_EQ(no_video_notices(), 1);
    EXPECT_EQ(net.count("show_rewarded"), 0);
    // A second full round: the line is logged again, but the notice from the first round is still
    // present and is reused.
    call("ShowRewardedAds");
    seconds(1);
    EXPECT_EQ(logged_exactly("[AdNet] Reward video ad has not been cached."), 2);
    EXPECT_EQ(no_video_notices(), 1); // still present: no second notice
}

TEST_F(AdsTest, InterstitialNotLoadedLogsItsLineAndNothingElse) {
    add_standard_scenes();
    net.set_settings({.interstitial_loaded = false});
    start_ready();
    call("ShowInterstitialAds");
    seconds(1);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad has not been cached."), 1);
    EXPECT_EQ(net.count("show_interstitial"), 0);
    // Unlike a missing rewarded ad, a missing interstitial puts up no notice for the player.
    EXPECT_EQ(no_video_notices(), 0);
}

// ---- shown ads and their events

TEST_F(AdsTest, ShownInterstitialLogsOpenedAtOnceAndClosedWhenItCloses) {
    add_standard_scenes();
    // A fixed open time lets the two waits below bracket the closing moment: nothing at 2.9 s
    // after opening, closed by 3.1 s.
    net.set_settings({.ad_open_seconds = 3.0});
    start_ready();
    call("ShowInterstitialAds");
    seconds(1);
    EXPECT_EQ(net.count("show_interstitial"), 1);
    // The pause ends, the show call is made and the opened event is logged all within the 60th
    // frame, so no extra frame is needed here.
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad opened"), 1);
    EXPECT_TRUE(net.ad_open());
    seconds(2.9);
    EXPECT_EQ(logged("Interstitial ad closed"), 0);
    seconds(0.2);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad closed"), 1);
    EXPECT_FALSE(net.ad_open());
}

TEST_F(AdsTest, RewardReceivedWritesExactlyOneLineAndChangesNothingElse) {
    add_standard_scenes();
    rt::World& w = start_ready();
    call("ShowRewardedAds");
    seconds(1);
    EXPECT_EQ(net.count("show_rewarded"), 1);
    EXPECT_EQ(logged_exactly("[AdNet] Rewarded ad opened"), 1);
    // Taken after the opened line, so the later difference of two is just the reward and the
    // closing.
    int lines = log_total();
    // The open time is read from the settings so that the test follows the default. The extra 0.1
    // s is a margin of six frames.
    seconds(net.settings().ad_open_seconds + 0.1);
    EXPECT_EQ(logged_exactly("[AdNet] Rewarded ad received reward"), 1);
    EXPECT_EQ(logged_exactly("[AdNet] Rewarded ad closed"), 1);
    EXPECT_EQ(log_total(), lines + 2);
    // The reward line comes before the closed line.
    const auto& log = w.log_lines();
    EXPECT_EQ(log[log.size() - 2].text, "[AdNet] Rewarded ad received reward");
    // Receiving the reward stores nothing in the preferences. The manager logs it and keeps no
    // balance of its own.
    EXPECT_TRUE(tw.prefs.entries().empty());
    EXPECT_EQ(no_video_notices(), 0);
}

TEST_F(AdsTest, ErrorEventsWriteTheirLinesWithTheErrorText) {
    add_standard_scenes();
    start_ready();
    int lines = log_total();
    inject("interstitial_error", 5, "timed out");
    inject("rewarded_error", 6, "no fill");
    tw.frames(1);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad error - code 5: timed out"), 1);
    EXPECT_EQ(logged_exactly("[AdNet] Rewarded ad error - code 6: no fill"), 1);
    EXPECT_EQ(log_total(), lines + 2);
    // An error event leads to a log line alone, with no notice and no overlay.
    EXPECT_EQ(overlays() + no_video_notices() + no_internet_notices(), 0);
}

// ---- initialisation failure

TEST_F(AdsTest, FailedInitialisationLeavesNoViewsAndAdsEndNotCached) {
    add_standard_scenes();
    net.set_settings({.init_success = false, .init_error = "no application key"});
    start_ready();
    EXPECT_EQ(
        logged_exactly(
            "[AdNet] OnSdkInitializedEvent, success:False, error: code 1: no application key"),
        1);
    EXPECT_EQ(net.count("create_banner"), 0);
    for (const char* op :
         {"ShowBannerAdsV2", "HideBannerAdsV2", "ShowRecBannerAdsV2", "HideRecBannerAdsV2"})
        call(op);
    EXPECT_EQ(net.count("show_banner") + net.count("hide_banner"), 0);
    // A failed initialisation does not block the request. The overlay and pause run as usual, and
    // only the query afterwards, answered with no, ends it.
    call("ShowInterstitialAds");
    EXPECT_EQ(overlays(), 1);
    tw.frames(frames_per_second - 1);
    EXPECT_EQ(logged("has not been cached"), 0);
    tw.frames(1);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad has not been cached."), 1);
    EXPECT_EQ(net.count("interstitial_loaded"), 1);
    EXPECT_EQ(net.count("show_interstitial"), 0);
    // No subscriptions were made: an error event is heard by nobody.
    int lines = log_total();
    inject("interstitial_error", 1, "x");
    inject("reward_received");
    tw.frames(1);
    EXPECT_EQ(log_total(), lines);
    EXPECT_EQ(net.count("initialise"), 1); // never asked again
}

// ---- scene loads and a second manager

TEST_F(AdsTest, LaterSceneManagerRemovesItselfAndTheFirstKeepsItsViewsAndSubscriptions) {
    // Registers two scenes by hand in place of the standard ones, because the second must bring a
    // manager of its own under another name.
    tw.scenes.add("menu", [this](rt::World& w) { manager = &add_manager(w); });
    tw.scenes.add("level2", [](rt::World& w) {
        w.create_object("Floor");
        add_manager(w, "LevelAds");
    });
    rt::World& w = start_ready();
    rt::ObjectId first = manager->object();
    // A copy made before the load, so the comparison afterwards shows that the same view numbers
    // are still in use.
    std::vector<rt::BannerView> views = net.banners();
    // With the rectangle banner on screen, the test can also show that its visible state survives
    // the load.
    call("ShowRecBannerAdsV2");
    w.load_now(1);
    EXPECT_EQ(w.find_object("LevelAds"), rt::ObjectId{});
    // The surplus manager's templates go with its object, so nothing of it stays in the new scene.
    EXPECT_EQ(w.find_object("LevelAdsLoading"), rt::ObjectId{});
    EXPECT_TRUE(w.alive(first));
    EXPECT_TRUE(w.alive(w.find_object("Floor")));
    EXPECT_EQ(AdsManager::Instance(w), manager);
    // Initialisation and both banner loads fit in one second in this set-up, so a second manager
    // that had begun its own start-up would show in the counts below.
    seconds(1);
    EXPECT_EQ(net.banners(), views);
    EXPECT_TRUE(net.banner_shown(rec_view()));
    EXPECT_EQ(net.count("configure"), 1);
    EXPECT_EQ(net.count("initialise"), 1);
    EXPECT_EQ(net.count("destroy_banner"), 0);
    // One set of subscriptions, still heard.
    inject("interstitial_opened");
    inject("banner_closed", 0, {}, rec_view());
    tw.frames(1);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad opened"), 1);
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad closed"), 1);
    call("HideRecBannerAdsV2");
    EXPECT_FALSE(net.banner_shown(rec_view()));
}

TEST_F(AdsTest, SceneLoadWhileThePauseWaitsStillEndsWithTheQueryAndShow) {
    add_standard_scenes();
    net.set_settings({.rewarded_loaded = false});
    rt::World& w = start_ready();
    // Two requests, one shared overlay and two separate pauses. The pauses must outlive the scene
    // that was current when they began.
    call("ShowInterstitialAds");
    call("ShowRewardedAds");
    ASSERT_EQ(overlays(), 1);
    seconds(0.5);
    w.load_now(1);
    EXPECT_EQ(overlays(), 0); // gone with its scene
    EXPECT_EQ(net.count("interstitial_loaded"), 0);
    // Completes the second that began before the load. The pauses carried on across it; they
    // neither restarted nor ended early.
    seconds(0.5);
    EXPECT_EQ(w.active_scene_name(), "level");
    EXPECT_EQ(net.count("interstitial_loaded"), 1);
    EXPECT_EQ(net.count("show_interstitial"), 1);
    EXPECT_EQ(net.count("rewarded_loaded"), 1);
    EXPECT_EQ(logged_exactly("[AdNet] Reward video ad has not been cached."), 1);
    // The notice is made in the new scene, at its top level.
    rt::ObjectId notice = w.find_object("AdsNoVideo (copy)");
    EXPECT_TRUE(w.active(notice));
    EXPECT_FALSE(w.alive(w.parent(notice)));
}

TEST_F(AdsTest, CopiesGoWithTheirSceneAndTheNextRequestMakesNewOnes) {
    add_standard_scenes();
    rt::World& w = start_ready();
    set_device(4096, false);
    call("ShowRewardedAds");
    ASSERT_EQ(no_internet_notices(), 1);
    // The notice belongs to the menu scene and is destroyed with it. The next request must see
    // that it is gone and not go by having made one before.
    w.load_now(1);
    EXPECT_EQ(no_internet_notices(), 0);
    call("ShowRewardedAds");
    EXPECT_EQ(no_internet_notices(), 1);
}

TEST_F(AdsTest, RequestLoadFromAStepAlsoKeepsTheManagerAndItsPause) {
    add_standard_scenes();
    rt::World& w = start_ready();
    call("ShowInterstitialAds");
    // Unlike the immediate load, a requested load is carried out while frames are stepped, so one
    // frame must pass before the new scene is active.
    w.request_load(1);
    tw.frames(1);
    EXPECT_EQ(w.active_scene_name(), "level");
    seconds(1);
    EXPECT_EQ(net.count("show_interstitial"), 1);
}

// ---- the accessor

TEST_F(AdsTest, NoManagerAtAllGivesNoInstance) {
    // The only scene added, so here it has index 0 and is the one that starts.
    tw.scenes.add("level", [](rt::World& w) { w.create_object("Floor"); });
    rt::World& w = start();
    EXPECT_EQ(AdsManager::Instance(w), nullptr);
    tw.frames(frames_per_second);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(w.log_lines().empty());
}

TEST_F(AdsTest, InstanceIsEmptyOnceTheRegisteredManagerIsRemoved) {
    add_standard_scenes();
    rt::World& w = start_ready();
    ASSERT_EQ(AdsManager::Instance(w), manager);
    // The pointer held by the fixture is not to be used after this line.
    w.remove(manager->object());
    EXPECT_EQ(AdsManager::Instance(w), nullptr);
    // A late event for the gone manager touches nothing.
    inject("interstitial_opened");
    tw.frames(1);
    // The event was injected after the removal, so a subscription still acting for the removed
    // manager would have logged this line.
    EXPECT_EQ(logged("Interstitial ad opened"), 0);
}

TEST_F(AdsTest, InstanceRegistersTheSceneManagerWhenNoneIsRegistered) {
    tw.scenes.add("menu", [](rt::World& w) { w.create_object("Logo"); });
    tw.scenes.add("level", [](rt::World& w) { w.create_object("Floor"); });
    rt::World& w = start();
    // Added by code after the load, so its creation step never ran.
    AdsManager& m = add_manager(w, "Late");
    EXPECT_FALSE(w.kept_across_loads(m.object()));
    // The accessor does more than look up: when nothing is registered it finds the manager in the
    // scene, registers it and marks it as kept, as the changed answer on the next line shows.
    EXPECT_EQ(AdsManager::Instance(w), &m);
    EXPECT_TRUE(w.kept_across_loads(m.object()));
    // The load proves the mark has effect: the object that was created in the first scene is still
    // the instance in the second.
    w.load_now(1);
    EXPECT_EQ(AdsManager::Instance(w), &m);
}

// ---- banner views

TEST_F(AdsTest, EveryTypeAndPositionMakesExactlyOneMainView) {
    const std::pair<Type, rt::BannerSize> sizes[] = {
        {Type::Banner, rt::BannerSize::standard},
        {Type::SmartBanner, rt::BannerSize::smart},
        {Type::Adaptive, rt::BannerSize::adaptive},
        {Type::LargeBanner, rt::BannerSize::large},
        {Type::MediumRectangle, rt::BannerSize::medium_rectangle},
    };
    const std::pair<Pos, uint8_t> places[] = {
        {Pos::Top, rt::align_top | rt::align_hcenter},
        {Pos::Bottom, rt::align_bottom | rt::align_hcenter},
        {Pos::Center, rt::align_hcenter},
        {Pos::TopRight, rt::align_top | rt::align_right},
        {Pos::TopLeft, rt::align_top | rt::align_left},
        {Pos::BottomRight, rt::align_bottom | rt::align_right},
        {Pos::BottomLeft, rt::align_bottom | rt::align_left},
    };
    // Counts the pairs that got through every check: 5 types times 7 positions gives 35. A row
    // dropped from either table changes the number.
    int combinations = 0;
    for (const auto& [type_row, size] : sizes) {
        for (const auto& [position_row, align] : places) {
            Type type = type_row; // lambdas cannot capture structured bindings in C++20
            Pos position = position_row;
            SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << " position "
                                            << static_cast<int>(position));
            rt::SimulatedAdNetwork fresh;
            test::TestWorld t{{&AdsManager::descriptor(), &Loadingadsoff::descriptor()}};
            t.ads = &fresh;
            t.scenes.add("menu", [&](rt::World& w) {
                AdsManager& m = add_manager(w);
                m.BannerType = type;
                m.BannerPosition = position;
                // The rectangle banner stays at the top throughout, so one pair, MediumRectangle
                // at Top, asks for two views of the same size in the same place. Both must still
                // be made.
                m.BannerPositionRec = PosRec::Top;
            });
            t.start();
            t.frames(frames_per_second);
            // An ASSERT, because the two lines below index the list. A failure here ends the whole
            // test, not just this pair.
            ASSERT_EQ(fresh.banners().size(), 2u);
            rt::BannerView main = fresh.banners()[0];
            rt::BannerView rec = fresh.banners()[1];
            EXPECT_EQ(fresh.banner_size(main), size);
            EXPECT_EQ(fresh.banner_align(main), align);
            // The rectangle banner stands on its own, even at the same place.
            EXPECT_EQ(fresh.banner_size(rec), rt::BannerSize::medium_rectangle);
            EXPECT_EQ(fresh.banner_align(rec), rt::align_top | rt::align_hcenter);
            ++combinations;
        }
    }
    EXPECT_EQ(combinations, 35);
}

TEST_F(AdsTest, RectangleBannerTakesItsPlaceFromItsOwnField) {
    const std::pair<PosRec, uint8_t> places[] = {
        {PosRec::Top, rt::align_top | rt::align_hcenter},
        {PosRec::Bottom, rt::align_bottom | rt::align_hcenter},
        {PosRec::Center, rt::align_hcenter},
        {PosRec::TopRight, rt::align_top | rt::align_right},
        {PosRec::TopLeft, rt::align_top | rt::align_left},
        {PosRec::BottomRight, rt::align_bottom | rt::align_right},
        {PosRec::BottomLeft, rt::align_bottom | rt::align_left},
    };
    for (const auto& [position_row, align] : places) {
        PosRec position = position_row;
        SCOPED_TRACE(static_cast<int>(position));
        rt::SimulatedAdNetwork fresh;
        test::TestWorld t{{&AdsManager::descriptor(), &Loadingadsoff::descriptor()}};
        t.ads = &fresh;
        t.scenes.add("menu", [&](rt::World& w) {
            AdsManager& m = add_manager(w);
            // A large main banner at the bottom differs in size from the rectangle one in every
            // row, so a mix-up of the two views or their position fields would show.
            m.BannerType = Type::LargeBanner;
            m.BannerPosition = Pos::Bottom;
            m.BannerPositionRec = position;
        });
        t.start();
        t.frames(frames_per_second);
        ASSERT_EQ(fresh.banners().size(), 2u);
        EXPECT_EQ(fresh.banner_size(fresh.banners()[1]), rt::BannerSize::medium_rectangle);
        EXPECT_EQ(fresh.banner_align(fresh.banners()[1]), align);
        EXPECT_EQ(fresh.banner_size(fresh.banners()[0]), rt::BannerSize::large);
    }
}

TEST_F(AdsTest, CenterAsksForHorizontalCentreAlone) {
    tw.scenes.add("menu", [this](rt::World& w) {
        manager = &add_manager(w);
        manager->BannerPosition = Pos::Center;
        manager->BannerPositionRec = PosRec::Center;
    });
    start_ready();
    // Entries 0 and 1 are the configure and initialise calls. Each view then adds a create and a
    // load, which puts the creates at 2 and 4.
    EXPECT_EQ(calls.at(2), "create_banner size=standard align=hcenter");
    EXPECT_EQ(calls.at(4), "create_banner size=medium_rectangle align=hcenter");
    // Center sets no vertical flag at all, so the request leaves the vertical placement unstated.
    EXPECT_EQ(net.banner_align(main_view()) & rt::align_vcenter, 0);
}

TEST_F(AdsTest, TwoShowRequestsMakeTwoCallsAndTheViewsAreIndependent) {
    add_standard_scenes();
    start_ready();
    // Drops the start-up calls so that the exact list below holds only what the requests caused.
    calls.clear();
    call("ShowRecBannerAdsV2");
    call("ShowRecBannerAdsV2");
    // The manager does not remember that a banner is already showing; each request goes through to
    // the network.
    EXPECT_EQ(calls, (std::vector<std::string>{"show_banner view=2", "show_banner view=2"}));
    EXPECT_FALSE(net.banner_shown(main_view()));
    call("ShowBannerAdsV2");
    EXPECT_TRUE(net.banner_shown(main_view()));
    EXPECT_TRUE(net.banner_shown(rec_view()));
    call("HideRecBannerAdsV2");
    EXPECT_TRUE(net.banner_shown(main_view()));
    EXPECT_FALSE(net.banner_shown(rec_view()));
    call("HideBannerAdsV2");
    // The last two calls must be the hide of view 1 and then the show of view 2, which shows that
    // the order of requests is kept across views.
    call("ShowRecBannerAdsV2");
    EXPECT_FALSE(net.banner_shown(main_view()));
    EXPECT_TRUE(net.banner_shown(rec_view()));
    EXPECT_EQ(calls.back(), "show_banner view=2");
    EXPECT_EQ(calls.at(calls.size() - 2), "hide_banner view=1");
}

TEST_F(AdsTest, BannerFailuresWriteTheFailedLoadWordsForBothViews) {
    add_standard_scenes();
    net.set_settings({.banner_load_fails = true});
    start_ready();
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad failed to load with error code: code 2: no "
                             "banner to fill the view"),
              2);
    EXPECT_EQ(logged("BannerV2 ad loaded"), 0);
    int lines = log_total();
    // A banner that fails to open is logged with the same words as one that fails to load, so only
    // the code and message tell the two apart in the log.
    inject("banner_failed_to_open", 7, "covered", main_view());
    inject("banner_failed_to_open", 8, "covered", rec_view());
    inject("banner_opened", 0, {}, rec_view());
    tw.frames(1);
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad failed to load with error code: code 7: covered"),
              1);
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad failed to load with error code: code 8: covered"),
              1);
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad opened"), 1);
    EXPECT_EQ(log_total(), lines + 3);
    // No retry and no new view.
    EXPECT_EQ(net.count("create_banner"), 2);
    EXPECT_EQ(net.count("load_banner"), 2);
}

TEST_F(AdsTest, SecondSuccessfulReadyReportRecreatesBothViewsAndAddsSubscriptions) {
    add_standard_scenes();
    start_ready();
    // Puts view 2 on screen first, so the test can show that its replacement does not inherit the
    // visible state.
    call("ShowRecBannerAdsV2");
    calls.clear();
    // With the default code of 0 the injected report counts as a success. Code 0 is also what the
    // normal start-up line prints.
    inject("initialised");
    tw.frames(1);
    // Each old view is destroyed before its replacement is created, the main one first, and
    // numbers are not reused: 1 becomes 3 and 2 becomes 4.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "destroy_banner view=1",
                         "create_banner size=standard align=bottom|hcenter",
                         "load_banner view=3",
                         "destroy_banner view=2",
                         "create_banner size=medium_rectangle align=top|hcenter",
                         "load_banner view=4",
                     }));
    EXPECT_EQ(net.banners(), (std::vector<rt::BannerView>{3, 4}));
    EXPECT_FALSE(net.banner_shown(4)); // a fresh view is not on screen
    EXPECT_EQ(logged("success:True"), 2);
    // Old views' handlers went with them; the new ones have one set each.
    seconds(1);
    // Two lines from start-up and two from the new views. Handlers attached twice to a new view
    // would have made it more.
    EXPECT_EQ(logged_exactly("[AdNet] BannerV2 ad loaded"), 4);
    // Ad subscriptions add up: each event is now heard twice.
    inject("interstitial_closed");
    tw.frames(1);
    EXPECT_EQ(logged_exactly("[AdNet] Interstitial ad closed"), 2);
    call("HideRecBannerAdsV2");
    EXPECT_EQ(calls.back(), "hide_banner view=4");
}

TEST_F(AdsTest, UnlistedEnumerationValueMakesNoViewAndNothingFails) {
    tw.scenes.add("menu", [this](rt::World& w) {
        manager = &add_manager(w);
        // The types run from 0 to 4 and the positions from 0 to 6, so 9 and -1 match no entry. The
        // main view fails on its size and the rectangle one on its place, which tests both
        // lookups.
        manager->BannerType = static_cast<Type>(9);
        manager->BannerPositionRec = static_cast<PosRec>(-1);
    });
    start_ready();
    EXPECT_EQ(net.count("create_banner"), 0);
    for (const char* op :
         {"ShowBannerAdsV2", "HideBannerAdsV2", "ShowRecBannerAdsV2", "HideRecBannerAdsV2"})
        call(op);
    EXPECT_EQ(net.count("show_banner") + net.count("hide_banner"), 0);
    // The interstitial path is not touched by it.
    call("ShowInterstitialAds");
    seconds(1);
    EXPECT_EQ(net.count("show_interstitial"), 1);
}

TEST_F(AdsTest, UnlistedPositionOnAReportDropsTheOldViewAndMakesNone) {
    add_standard_scenes();
    start_ready();
    // One past the last position, set after the first views were made. The manager reads the field
    // afresh on each ready report, so the change takes effect at the next one.
    manager->BannerPosition = static_cast<Pos>(7);
    calls.clear();
    inject("initialised");
    tw.frames(1);
    // The old main view is destroyed even though no replacement follows. No number is spent on the
    // missing view, so the new rectangle view is 3.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "destroy_banner view=1",
                         "destroy_banner view=2",
                         "create_banner size=medium_rectangle align=top|hcenter",
                         "load_banner view=3",
                     }));
    call("ShowBannerAdsV2");
    // The manager holds no view after the failed lookup. It does not go on using the number of the
    // destroyed one.
    EXPECT_EQ(net.count("show_banner"), 0);
}

// ---- the simulated network on its own

struct SimNetworkTest : ::testing::Test {
    rt::SimulatedAdNetwork net;
    double now = 0;
    std::vector<std::string> heard;

    SimNetworkTest() {
        net.set_clock([this] { return now; });
    }
    void listen(rt::AdEvent e, const char* name) {
        net.on_ad_event(e, [this, name](const rt::AdError* err) {
            // The error pointer is null for events that carry no error, so those are recorded by
            // name alone. An error adds its text, as in "ierr code 2: a".
            heard.push_back(std::string(name) + (err ? " " + err->text() : ""));
        });
    }
};

TEST_F(SimNetworkTest, EventsComeOnlyInDeliveryInDueOrderTiesInQueueOrder) {
    listen(rt::AdEvent::interstitial_error, "ierr");
    listen(rt::AdEvent::rewarded_error, "rerr");
    net.inject({.at = 2, .kind = "rewarded_error", .code = 1, .message = "b"});
    net.inject({.at = 1, .kind = "interstitial_error", .code = 2, .message = "a"});
    net.inject({.at = 2, .kind = "interstitial_error", .code = 3, .message = "c"});
    net.deliver_due(0.5);
    EXPECT_TRUE(heard.empty());
    // Delivery includes events due exactly at the given time. The one due at 1 comes first
    // although it was queued second, and the two due at 2 keep the order in which they were
    // queued.
    net.deliver_due(2.0);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"ierr code 2: a", "rerr code 1: b", "ierr code 3: c"}));
}

TEST_F(SimNetworkTest, LoadedQueriesSayNoUntilInitialisedWithSuccess) {
    net.set_settings({.ready_delay = 0.5, .init_success = true});
    EXPECT_FALSE(net.interstitial_loaded());
    EXPECT_FALSE(net.rewarded_loaded());
    bool reported = false;
    net.on_initialised([&](bool ok, const rt::AdError& e) {
        reported = ok;
        EXPECT_EQ(e.text(), "code 0: none");
    });
    // Initialisation at time 1 with a delay of 0.5 is due at 1.5: a delivery at 1.49 brings
    // nothing and one at 1.5 brings the report.
    now = 1;
    net.initialise();
    net.deliver_due(1.49);
    EXPECT_FALSE(reported);
    EXPECT_FALSE(net.interstitial_loaded());
    net.deliver_due(1.5);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(net.interstitial_loaded());
    EXPECT_TRUE(net.rewarded_loaded());
    // This replaces the whole settings object, so fields not named return to their defaults.
    // Readiness has already been reached and is not undone.
    net.set_settings({.interstitial_loaded = false});
    EXPECT_FALSE(net.interstitial_loaded());
    // Queries are counted whatever the answer: the interstitial was asked about once before
    // initialising, once before the report and twice after it, the rewarded ad once before and
    // once after.
    EXPECT_EQ(net.count("interstitial_loaded"), 4);
    EXPECT_EQ(net.count("rewarded_loaded"), 2);
}

TEST_F(SimNetworkTest, ShownRewardedOpensAtTheNextDeliveryThenRewardsAndCloses) {
    listen(rt::AdEvent::rewarded_opened, "opened");
    listen(rt::AdEvent::reward_received, "reward");
    listen(rt::AdEvent::rewarded_closed, "closed");
    net.set_settings({.ready_delay = 0, .ad_open_seconds = 2});
    net.initialise();
    net.deliver_due(0);
    now = 1;
    net.show_rewarded();
    // The show call only queues the opened event, so handlers never run inside the call itself.
    EXPECT_TRUE(heard.empty());
    net.deliver_due(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"opened"}));
    EXPECT_TRUE(net.ad_open());
    // Opened at 1 with an open time of 2, the ad is due to close at 3, so 2.9 must bring nothing
    // new.
    net.deliver_due(2.9);
    EXPECT_EQ(heard.size(), 1u);
    net.deliver_due(3);
    // The reward and the closing fall due at the same time, and the reward is heard first.
    EXPECT_EQ(heard, (std::vector<std::string>{"opened", "reward", "closed"}));
    EXPECT_FALSE(net.ad_open());
}

TEST_F(SimNetworkTest, ShowingWithNothingLoadedReportsAnError) {
    listen(rt::AdEvent::interstitial_error, "ierr");
    listen(rt::AdEvent::interstitial_opened, "opened");
    net.show_interstitial(); // not initialised
    net.deliver_due(0);
    ASSERT_EQ(heard.size(), 1u);
    // A search from position 0 that returns 0 means the text starts with these words. The rest of
    // the message is left unchecked.
    EXPECT_EQ(heard[0].rfind("ierr code 1", 0), 0u);
    EXPECT_FALSE(net.ad_open());
}

// The frequency cap counts from the last interstitial shown; a refused show is no
// impression and starts no new wait; rewarded ads are not capped.
TEST_F(SimNetworkTest, TheFrequencyCapKeepsInterstitialsApart) {
    listen(rt::AdEvent::interstitial_opened, "opened");
    listen(rt::AdEvent::interstitial_error, "refused");
    net.set_settings({.ready_delay = 0, .ad_open_seconds = 3, .interstitial_min_interval = 120});
    net.initialise();
    net.deliver_due(0);
    struct Case {
        double at;
        bool loaded;
        const char* heard;
    };
    // Shown at 1 with an interval of 120, the next is allowed at 121, so 60 and 120.9 are refused.
    // If the refusal at 60 had started a new wait, 121 would be refused too. From 121 the next
    // allowed time is 241.
    const Case cases[] = {
        {1, true, "opened"}, {60, false, "refused"}, {120.9, false, "refused"},
        {121, true, "opened"}, {200, false, "refused"}, {241, true, "opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        now = c.at;
        EXPECT_EQ(net.interstitial_loaded(), c.loaded);
        EXPECT_TRUE(net.rewarded_loaded());
        heard.clear();
        net.show_interstitial();
        // Delivers the outcome of the show call, which is either the opened event or the error, so
        // exactly one entry is expected.
        net.deliver_due(c.at);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].rfind(c.heard, 0), 0u) << heard[0];
        // Lets the ad's three seconds run out before the next row. The closing event has no
        // listener here, so it adds nothing to the list.
        net.deliver_due(c.at + 3);
    }
}

TEST_F(SimNetworkTest, WithoutACapInterstitialsFollowBackToBack) {
    listen(rt::AdEvent::interstitial_opened, "opened");
    net.set_settings({.ready_delay = 0, .ad_open_seconds = 1});
    net.initialise();
    // Each round first delivers what the previous round queued and then shows again. The third
    // opening is still queued when the loop ends, which is why one more delivery follows.
    for (double t : {0.0, 1.0, 2.0}) {
        now = t;
        net.deliver_due(t);
        EXPECT_TRUE(net.interstitial_loaded());
        net.show_interstitial();
    }
    net.deliver_due(3);
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(SimNetworkTest, EventsQueuedDuringADeliveryWaitForTheNext) {
    listen(rt::AdEvent::interstitial_opened, "opened");
    net.set_settings({.ready_delay = 0});
    // The handler runs in the middle of a delivery and queues an event that is already due.
    // Holding it for the next delivery means a handler that queues events cannot keep one delivery
    // going forever.
    net.on_initialised([this](bool, const rt::AdError&) { net.show_interstitial(); });
    net.initialise();
    net.deliver_due(0);
    EXPECT_TRUE(heard.empty());
    net.deliver_due(0);
    EXPECT_EQ(heard, (std::vector<std::string>{"opened"}));
}

TEST_F(SimNetworkTest, BannerViewsKeepTheirOwnStateAndDestroyedViewsHearNothing) {
    rt::BannerView a = net.create_banner(rt::BannerSize::smart, rt::align_bottom | rt::align_left);
    rt::BannerView b = net.create_banner(rt::BannerSize::large, rt::align_top | rt::align_right);
    int loaded_a = 0, loaded_b = 0;
    // The first of two handlers on the same view and event. It destroys the view while its event
    // is being handed out, so the second handler must not run and the count stays at 1.
    net.on_banner_event(a, rt::BannerEvent::loaded, [&](rt::BannerView, const rt::AdError*) {
        ++loaded_a;
        net.destroy_banner(a); // a handler may take its own view away
    });
    net.on_banner_event(a, rt::BannerEvent::loaded,
                        [&](rt::BannerView, const rt::AdError*) { ++loaded_a; });
    net.on_banner_event(b, rt::BannerEvent::loaded,
                        [&](rt::BannerView, const rt::AdError*) { ++loaded_b; });
    net.load_banner(a);
    net.load_banner(b);
    // Shown and loaded are separate states: the view counts as shown at once, although its load
    // has not been delivered yet.
    net.show_banner(b);
    EXPECT_TRUE(net.banner_shown(b));
    EXPECT_FALSE(net.banner_shown(a));
    EXPECT_FALSE(net.banner_loaded(b));
    // The clock stands at 0, so the load delay is also the time at which both loads fall due.
    // Banner views work here without any initialise call.
    net.deliver_due(net.settings().banner_load_delay);
    EXPECT_EQ(loaded_a, 1);
    EXPECT_EQ(loaded_b, 1);
    EXPECT_FALSE(net.banner_exists(a));
    EXPECT_TRUE(net.banner_loaded(b));
    EXPECT_EQ(rt::align_text(net.banner_align(b)), "top|right");
    EXPECT_EQ(rt::banner_size_name(net.banner_size(b)), "large");
}

TEST_F(SimNetworkTest, UnknownInjectedKindIsRefused) {
    // The refusal is reported through the return value, which the world tests check on every event
    // they inject.
    EXPECT_FALSE(net.inject({.at = 0, .kind = "interstitial_exploded"}));
    // Kinds are matched as whole names, so the shared beginning of the banner events is not a kind
    // by itself.
    EXPECT_FALSE(rt::SimulatedAdNetwork::known_event_kind("banner"));
    EXPECT_TRUE(rt::SimulatedAdNetwork::known_event_kind("banner_failed_to_open"));
    EXPECT_TRUE(rt::SimulatedAdNetwork::known_event_kind("initialised"));
}

} // namespace
