#pragma once

// A small world for unit tests: scenes are built by code, preferences live in memory
// and the ad service does nothing unless a test brings its own.

#include "engine/world.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

class NullAds final : public rt::AdService {
public:
    std::string_view log_tag() const override { return "[ads] "; }
    void configure(const rt::AdConfig&) override {}
    void initialise() override {}
    void on_initialised(ReadyHandler) override {}
    rt::BannerView create_banner(rt::BannerSize, uint8_t) override { return 0; }
    void on_banner_event(rt::BannerView, rt::BannerEvent, BannerHandler) override {}
    void load_banner(rt::BannerView) override {}
    void show_banner(rt::BannerView) override {}
    void hide_banner(rt::BannerView) override {}
    void destroy_banner(rt::BannerView) override {}
    bool interstitial_loaded() override { return false; }
    void show_interstitial() override {}
    bool rewarded_loaded() override { return false; }
    void show_rewarded() override {}
    void on_ad_event(rt::AdEvent, AdHandler) override {}
    void deliver_due(double) override {}
};

// Scenes made by functions, for tests that need no scene file.
class CodeScenes final : public rt::SceneSource {
public:
    using Builder = std::function<void(rt::World&)>;
    void add(std::string name, Builder build) {
        names_.push_back(std::move(name));
        builders_.push_back(std::move(build));
    }
    int count() const override { return static_cast<int>(names_.size()); }
    std::string_view name(int i) const override { return names_[static_cast<size_t>(i)]; }
    int index_of(std::string_view n) const override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == n) return static_cast<int>(i);
        return -1;
    }
    void instantiate(int i, rt::World& w) const override { builders_[static_cast<size_t>(i)](w); }

private:
    std::vector<std::string> names_;
    std::vector<Builder> builders_;
};

// Owns everything a World needs; build scenes with `scenes.add` before `start`.
struct TestWorld {
    rt::MemoryPreferences prefs;
    NullAds null_ads;
    rt::AdService* ads = &null_ads;
    CodeScenes scenes;
    std::vector<const rt::ScriptClass*> classes;
    std::unique_ptr<rt::World> world;

    explicit TestWorld(std::vector<const rt::ScriptClass*> cls = {}) : classes(std::move(cls)) {}

    rt::World& start(int scene = 0, uint64_t seed = 1) {
        world = std::make_unique<rt::World>(rt::WorldSetup{classes, prefs, *ads, scenes, seed});
        world->load_now(scene);
        return *world;
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }
    rt::World* operator->() { return world.get(); }
};

} // namespace test
