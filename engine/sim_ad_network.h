#pragma once

#include "ad_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The conditions of the simulated ad network for one run. Everything is decided
// here, so a run with the same settings behaves the same way every time.
struct AdNetworkSettings {
    double ready_delay = 0.5; // seconds from initialise() to the initialised event
    bool init_success = true;
    std::string init_error = "none"; // the error message handed over with the initialised event
    bool interstitial_loaded = true;
    bool rewarded_loaded = true;
    double ad_open_seconds = 3.0;    // how long a shown interstitial or rewarded ad stays open
    double banner_load_delay = 0.25; // seconds from load_banner() to its loaded event
    bool banner_load_fails = false;  // banners report failed-to-load instead
    // A frequency cap: after an interstitial is shown the network has none to show for this
    // many seconds (interstitial_loaded() says false, a show reports an error). 0: no cap.
    double interstitial_min_interval = 0;
};

// An event to deliver at a given game time (a test's way to inject one).
struct InjectedAdEvent {
    double at = 0;
    // "initialised" (with the settings' outcome), an ad event ("interstitial_opened",
    // "interstitial_closed", "interstitial_error", "rewarded_opened", "rewarded_closed",
    // "reward_received", "rewarded_error") or a banner event ("banner_loaded",
    // "banner_failed_to_load", "banner_opened", "banner_failed_to_open", "banner_closed").
    std::string kind;
    int code = 0;
    std::string message;
    BannerView view = 0; // banner events: that view; 0 means every view existing at the time
};

class SimulatedAdNetwork final : public AdService {
  public:
    explicit SimulatedAdNetwork(AdNetworkSettings settings = {});
    ~SimulatedAdNetwork() override;
    SimulatedAdNetwork(const SimulatedAdNetwork&) = delete;
    SimulatedAdNetwork& operator=(const SimulatedAdNetwork&) = delete;

    void set_settings(const AdNetworkSettings& settings);
    const AdNetworkSettings& settings() const;
    // False, and nothing is queued, when the kind is not one of those listed above.
    bool inject(const InjectedAdEvent& event);
    static bool known_event_kind(std::string_view kind);

    // The game time at which a call happens. Without a clock the network takes the time
    // of its last delivery, which lags calls made during a frame by that frame.
    using Clock = std::function<double()>;
    void set_clock(Clock clock);

    // Every call the game makes is counted by name and reported to the observer (the trace).
    using CallObserver = std::function<void(std::string_view call, std::string_view args)>;
    void set_call_observer(CallObserver observer);
    int count(std::string_view call) const;
    // Every handler the game subscribes, and every one that goes with a destroyed view, is
    // reported too: the event by the name `inject` takes, and the view (0 for none).
    using SubscriptionObserver =
        std::function<void(bool subscribed, std::string_view event, BannerView view)>;
    void set_subscription_observer(SubscriptionObserver observer);

    // What the player would see.
    bool ready() const;                      // the initialised event reported success
    std::vector<BannerView> banners() const; // the views that exist, in creation order
    bool banner_exists(BannerView view) const;
    bool banner_loaded(BannerView view) const;
    bool banner_shown(BannerView view) const;
    BannerSize banner_size(BannerView view) const;
    uint8_t banner_align(BannerView view) const;
    bool ad_open() const; // an interstitial or rewarded ad covers the screen

    // AdService
    std::string_view log_tag() const override;
    void configure(const AdConfig& config) override;
    void initialise() override;
    void on_initialised(ReadyHandler handler) override;
    BannerView create_banner(BannerSize size, uint8_t align) override;
    void on_banner_event(BannerView view, BannerEvent event, BannerHandler handler) override;
    void load_banner(BannerView view) override;
    void show_banner(BannerView view) override;
    void hide_banner(BannerView view) override;
    void destroy_banner(BannerView view) override;
    bool interstitial_loaded() override;
    void show_interstitial() override;
    bool rewarded_loaded() override;
    void show_rewarded() override;
    void on_ad_event(AdEvent event, AdHandler handler) override;
    void deliver_due(double now) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Names as the trace writes them: "medium_rectangle", "top|hcenter".
std::string_view banner_size_name(BannerSize size);
std::string align_text(uint8_t align);

} // namespace rt
