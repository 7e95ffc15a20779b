#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The interface of the ad-mediation service as the game uses it. Events are
// delivered on the main thread, in the frame's ad-event phase (World::step).

enum class BannerSize { standard, large, medium_rectangle, smart, adaptive };

// Alignment flags of a banner view; combine with |.
enum AlignFlag : uint8_t {
    align_left = 1,
    align_hcenter = 2,
    align_right = 4,
    align_top = 8,
    align_vcenter = 16,
    align_bottom = 32,
};

struct AdError {
    int code = 0;
    std::string message;
    std::string text() const; // the error's text form, as the service words it
};

struct AdConfig {
    bool adaptive_banners = false;
    bool privacy_dialog = false;
    std::optional<std::string> agreement_url;
    std::optional<std::string> privacy_url;
};

using BannerView = uint32_t; // 0 holds no view

enum class BannerEvent { loaded, failed_to_load, opened, failed_to_open, closed };

enum class AdEvent {
    interstitial_opened,
    interstitial_closed,
    interstitial_error,
    rewarded_opened,
    rewarded_closed,
    reward_received,
    rewarded_error,
};

class AdService {
public:
    using ReadyHandler = std::function<void(bool success, const AdError& error)>;
    using BannerHandler = std::function<void(BannerView view, const AdError* error)>;
    using AdHandler = std::function<void(const AdError* error)>;

    virtual ~AdService() = default;

    virtual std::string_view log_tag() const = 0;
    virtual void configure(const AdConfig& config) = 0;
    virtual void initialise() = 0;
    virtual void on_initialised(ReadyHandler handler) = 0;

    virtual BannerView create_banner(BannerSize size, uint8_t align) = 0;
    virtual void on_banner_event(BannerView view, BannerEvent event, BannerHandler handler) = 0;
    virtual void load_banner(BannerView view) = 0;
    virtual void show_banner(BannerView view) = 0;
    virtual void hide_banner(BannerView view) = 0;
    virtual void destroy_banner(BannerView view) = 0;

    virtual bool interstitial_loaded() = 0;
    virtual void show_interstitial() = 0;
    virtual bool rewarded_loaded() = 0;
    virtual void show_rewarded() = 0;
    virtual void on_ad_event(AdEvent event, AdHandler handler) = 0;

    // The world calls this once per frame with the game time; due events are delivered.
    virtual void deliver_due(double now) = 0;
};

} // namespace rt
