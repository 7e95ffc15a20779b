/*
 * Keeps one ad manager alive across scene loads and turns the game's requests for interstitial and
 * rewarded ads into ad service calls. The first manager registers itself in _instance; its first
 * run starts the service, and the initialised callback then builds the banner views and subscribes
 * to the ad events. A show request passes the memory and network checks, puts up the loading
 * overlay and starts a one-second sequence, at whose end the ad is shown if one is loaded. Ad
 * events come back through relay, which finds the manager again by its handle, and end in the log.
 */
#include "ads/AdsManager.h"

#include "engine/world.h"

#include <string>
#include <type_traits>

// Empty until register_here runs, and emptied again by reset_statics.
rt::Ref<AdsManager> AdsManager::_instance;

namespace {

// A device with this much total memory or less gets no interstitial and no banner.
constexpr int low_memory_mb = 1000;
// The pause between the ad-loading overlay and the ad.
constexpr float ad_pause = 1.0f;

// The order matches the values of BannerAdType: LargeBanner = 3 and its name is at index 3. Keep
// both in step.
constexpr const char* banner_types[] = {"Banner", "SmartBanner", "Adaptive", "LargeBanner",
                                        "MediumRectangle"};
// Serves both position enums, whose members have equal values, for instance TopRight = 3 at index
// 3.
constexpr const char* banner_positions[] = {"Top",     "Bottom",      "Center",    "TopRight",
                                            "TopLeft", "BottomRight", "BottomLeft"};

const rt::FieldDesc fields[] = {
    rt::enum_field<&AdsManager::BannerType>("BannerType", banner_types),
    rt::enum_field<&AdsManager::BannerPosition>("BannerPosition", banner_positions),
    rt::enum_field<&AdsManager::BannerPositionRec>("BannerPositionRec", banner_positions),
    rt::field<&AdsManager::AdloadingScreen>("AdloadingScreen"),
    rt::field<&AdsManager::nointernetconnect>("nointernetconnect"),
    rt::field<&AdsManager::novideoload>("novideoload"),
};

const rt::OpDesc ops[] = {
    rt::op<&AdsManager::ShowInterstitialAds>("ShowInterstitialAds"),
    rt::op<&AdsManager::ShowRewardedAds>("ShowRewardedAds"),
    rt::op<&AdsManager::ShowBannerAdsV2>("ShowBannerAdsV2"),
    rt::op<&AdsManager::HideBannerAdsV2>("HideBannerAdsV2"),
    rt::op<&AdsManager::ShowRecBannerAdsV2>("ShowRecBannerAdsV2"),
    rt::op<&AdsManager::HideRecBannerAdsV2>("HideRecBannerAdsV2"),
};

} // namespace

const rt::ScriptClass& AdsManager::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&AdsManager::_instance>("_instance"),
        rt::state<&AdsManager::ob>("ob"),
        rt::state<&AdsManager::obnointernet>("obnointernet"),
        rt::state<&AdsManager::obnovideo>("obnovideo"),
        rt::state<&AdsManager::bannerAdView>("bannerAdView"),
        rt::state<&AdsManager::bannerAdView2>("bannerAdView2"),
    };
    static const rt::ScriptClass cls = rt::make_script_class<AdsManager>(
        "AdsManager", fields, ops, &AdsManager::reset_statics, {}, state);
    return cls;
}

void AdsManager::reset_statics() {
    // Without a registration, the next manager created registers itself instead of being removed
    // as a duplicate.
    _instance = {};
}

// ---- registration

void AdsManager::register_here() {
    _instance = world().ref(*this);
    // The manager survives a level change, so a manager in the next scene finds _instance taken
    // and removes its own object.
    world().keep_across_loads(object());
}

AdsManager* AdsManager::Instance(rt::World& world) {
    if (AdsManager* registered = world.get(_instance)) return registered;
    // Covers a call that comes before any manager has registered.
    AdsManager* found = world.find_first<AdsManager>();
    if (found) found->register_here();
    return found;
}

void AdsManager::on_create() {
    // Three cases: with nobody registered this one registers; with another one registered this
    // object is removed; if Instance has already registered this one, nothing is left to do.
    AdsManager* registered = world().get(_instance);
    if (!registered)
        register_here();
    else if (registered != this)
        world().remove(object());
}

void AdsManager::on_first_run() {
    rt::AdService& sdk = world().ads();
    // The handler is set before initialise is called, so a result reported during that call is not
    // missed.
    sdk.on_initialised([&w = world(), self = world().ref(*this)](bool ok, const rt::AdError& e) {
        if (AdsManager* m = w.get(self)) m->OnAdSdkReady(ok, e);
    });
    sdk.configure({.adaptive_banners = true, .privacy_dialog = true});
    sdk.initialise();
    ShowBannerAdsV2();
}

void AdsManager::OnAdSdkReady(bool success, const rt::AdError& error) {
    std::string line = "OnSdkInitializedEvent, success:";
    line += success ? "True" : "False";
    line += ", error: ";
    log_line(line, error);
    // After a failure no view is made and no ad event is subscribed to.
    if (!success) return;
    InitializeBannerAdsV2();
    InitializeInterstitialAds();
    InitializeRewardedAds();
    InitializeRecBannerAdsV2();
}

// ---- interstitial and rewarded ads

template <auto Handler> rt::AdService::AdHandler AdsManager::relay() {
    return [&w = world(), self = world().ref(*this)](const rt::AdError* error) {
        AdsManager* m = w.get(self);
        if (!m) return;
        // Chosen at compile time from the handler's signature: a handler that takes an error gets
        // the service's, or a default-constructed one when the pointer is null; the others are
        // called without arguments.
        if constexpr (std::is_invocable_v<decltype(Handler), AdsManager&, const rt::AdError&>)
            (m->*Handler)(error ? *error : rt::AdError{});
        else
            (m->*Handler)();
    };
}

void AdsManager::InitializeInterstitialAds() {
    rt::AdService& sdk = world().ads();
    sdk.on_ad_event(rt::AdEvent::interstitial_opened,
                    relay<&AdsManager::OnInterstitialAdOpenedEvent>());
    sdk.on_ad_event(rt::AdEvent::interstitial_closed,
                    relay<&AdsManager::OnInterstitialAdClosedEvent>());
    sdk.on_ad_event(rt::AdEvent::interstitial_error,
                    relay<&AdsManager::OnInterstitialAdErorEvent>());
}

void AdsManager::InitializeRewardedAds() {
    rt::AdService& sdk = world().ads();
    sdk.on_ad_event(rt::AdEvent::rewarded_opened, relay<&AdsManager::OnRewardedAdOpenedEvent>());
    sdk.on_ad_event(rt::AdEvent::rewarded_closed, relay<&AdsManager::OnRewardedAdClosedEvent>());
    sdk.on_ad_event(rt::AdEvent::reward_received, relay<&AdsManager::OnAdReceivedRewardEvent>());
    sdk.on_ad_event(rt::AdEvent::rewarded_error, relay<&AdsManager::OnRewardedAdErorEvent>());
}

bool AdsManager::low_memory() const {
    // The limit itself counts as low: 1000 gives true, 1001 gives false.
    return world().device().memory_mb <= low_memory_mb;
}

void AdsManager::show_copy(rt::ObjectId& live, rt::ObjectId original) {
    // live refers to the member handle, so the new copy is remembered there. A second request
    // while that copy is alive spawns nothing; once it is gone, the next request spawns again.
    if (!world().alive(live)) live = world().spawn_copy(original);
}

void AdsManager::ShowInterstitialAds() {
    // A refused interstitial shows the player nothing, while a refused rewarded request puts up a
    // notice.
    if (low_memory()) return;
    if (!world().device().online()) return;
    show_copy(ob, AdloadingScreen);
    // Whether an ad is loaded is asked only in int_delay, after the pause, so an ad that arrives
    // during the overlay can still be shown.
    world().start_sequence(*this, "int_delay", ad_pause,
                           [](rt::Script& s) { static_cast<AdsManager&>(s).int_delay(); });
}

void AdsManager::int_delay() {
    rt::AdService& sdk = world().ads();
    if (sdk.interstitial_loaded())
        sdk.show_interstitial();
    else
        log_line("Interstitial ad has not been cached.");
}

void AdsManager::ShowRewardedAds() {
    // Memory is tested before the network, so a low-memory device that is also offline gets the
    // no-video notice.
    if (low_memory()) {
        show_copy(obnovideo, novideoload);
        return;
    }
    if (!world().device().online()) {
        show_copy(obnointernet, nointernetconnect);
        return;
    }
    show_copy(ob, AdloadingScreen);
    world().start_sequence(*this, "reward_delay", ad_pause,
                           [](rt::Script& s) { static_cast<AdsManager&>(s).reward_delay(); });
}

void AdsManager::reward_delay() {
    rt::AdService& sdk = world().ads();
    if (sdk.rewarded_loaded()) {
        sdk.show_rewarded();
        return;
    }
    log_line("Reward video ad has not been cached.");
    // Shares obnovideo with the low-memory case, so a notice that is still up is not doubled.
    show_copy(obnovideo, novideoload);
}

void AdsManager::OnInterstitialAdOpenedEvent() {
    log_line("Interstitial ad opened");
}
void AdsManager::OnInterstitialAdClosedEvent() {
    log_line("Interstitial ad closed");
}
void AdsManager::OnInterstitialAdErorEvent(const rt::AdError& error) {
    log_line("Interstitial ad error - ", error);
}
void AdsManager::OnRewardedAdOpenedEvent() {
    log_line("Rewarded ad opened");
}
void AdsManager::OnRewardedAdClosedEvent() {
    log_line("Rewarded ad closed");
}
void AdsManager::OnAdReceivedRewardEvent() {
    log_line("Rewarded ad received reward");
}
void AdsManager::OnRewardedAdErorEvent(const rt::AdError& error) {
    log_line("Rewarded ad error - ", error);
}

// ---- the log

void AdsManager::log_line(std::string_view text) {
    std::string line(world().ads().log_tag());
    line += text;
    world().log(line);
}

void AdsManager::log_line(std::string_view text, const rt::AdError& error) {
    std::string line(text);
    line += error.text();
    // The tag is added by the other overload, so it appears once in the line.
    log_line(line);
}
