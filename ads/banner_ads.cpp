/*
 * Builds, shows and hides the manager's two banner views and logs their events. The two Initialize
 * methods drop an earlier view, translate the stored enum values into a size and alignment flags,
 * and pass these to make_banner, which creates the view, subscribes to its events and starts
 * loading. The view numbers are kept in bannerAdView and bannerAdView2, where 0 means no view, and
 * the show and hide methods test for that before they call the service.
 */
#include "ads/AdsManager.h"

#include "engine/world.h"

#include <optional>
#include <type_traits>

namespace {

std::optional<rt::BannerSize> size_for(AdsManager::BannerAdType type) {
    using T = AdsManager::BannerAdType;
    switch (type) {
    case T::Banner:
        return rt::BannerSize::standard;
    case T::SmartBanner:
        return rt::BannerSize::smart;
    case T::Adaptive:
        return rt::BannerSize::adaptive;
    case T::LargeBanner:
        return rt::BannerSize::large;
    case T::MediumRectangle:
        return rt::BannerSize::medium_rectangle;
    }
    // An enum with a fixed underlying type can hold any int32_t, so a stored value such as 7
    // matches no case and ends here.
    return std::nullopt;
}

// Both position types share members and values; Center asks for no vertical flag.
template <class Position> std::optional<uint8_t> align_for(Position position) {
    // One vertical and one horizontal flag are joined, so BottomLeft becomes align_bottom |
    // align_left.
    switch (position) {
    case Position::Top:
        return rt::align_top | rt::align_hcenter;
    case Position::Bottom:
        return rt::align_bottom | rt::align_hcenter;
    case Position::Center:
        return rt::align_hcenter;
    case Position::TopRight:
        return rt::align_top | rt::align_right;
    case Position::TopLeft:
        return rt::align_top | rt::align_left;
    case Position::BottomRight:
        return rt::align_bottom | rt::align_right;
    case Position::BottomLeft:
        return rt::align_bottom | rt::align_left;
    }
    return std::nullopt;
}

} // namespace

// Same scheme as relay, with the view passed on as well. The template is defined in this source
// file, next to its uses; a use from another source file would need the definition to be visible
// there.
template <auto Handler> rt::AdService::BannerHandler AdsManager::banner_relay() {
    return
        [&w = world(), self = world().ref(*this)](rt::BannerView view, const rt::AdError* error) {
            AdsManager* m = w.get(self);
            if (!m) return;
            using H = decltype(Handler);
            if constexpr (std::is_invocable_v<H, AdsManager&, rt::BannerView, const rt::AdError&>)
                (m->*Handler)(view, error ? *error : rt::AdError{});
            else
                (m->*Handler)(view);
        };
}

template <auto Loaded, auto FailedToLoad, auto Opened, auto FailedToOpen, auto Closed>
rt::BannerView AdsManager::make_banner(rt::BannerSize size, uint8_t align) {
    rt::AdService& sdk = world().ads();
    rt::BannerView view = sdk.create_banner(size, align);
    // A view of 0 has no events to subscribe to; the caller stores the 0 as "no view".
    if (!view) return view;
    sdk.on_banner_event(view, rt::BannerEvent::loaded, banner_relay<Loaded>());
    sdk.on_banner_event(view, rt::BannerEvent::failed_to_load, banner_relay<FailedToLoad>());
    sdk.on_banner_event(view, rt::BannerEvent::opened, banner_relay<Opened>());
    sdk.on_banner_event(view, rt::BannerEvent::failed_to_open, banner_relay<FailedToOpen>());
    sdk.on_banner_event(view, rt::BannerEvent::closed, banner_relay<Closed>());
    // Loading starts after the five handlers are in place, so its result cannot arrive before
    // anyone listens.
    sdk.load_banner(view);
    return view;
}

// A stored value outside the listed members makes no view: the field then holds
// nothing and the show and hide operations leave it alone.
void AdsManager::InitializeBannerAdsV2() {
    // A repeated initialisation replaces the view. The field is cleared at once because the return
    // below can leave without making a new view, and the number of a destroyed one must not stay
    // behind.
    if (bannerAdView) {
        world().ads().destroy_banner(bannerAdView);
        bannerAdView = 0;
    }
    std::optional<rt::BannerSize> size = size_for(BannerType);
    std::optional<uint8_t> align = align_for(BannerPosition);
    if (!size || !align) return;
    bannerAdView =
        make_banner<&AdsManager::OnBannerAdLoadedEvent, &AdsManager::OnBannerAdFailedToLoadEvent,
                    &AdsManager::OnBannerAdOpenedEvent, &AdsManager::OnBannerAdFailedToOpenEvent,
                    &AdsManager::OnBannerAdClosedEvent>(*size, *align);
}

void AdsManager::InitializeRecBannerAdsV2() {
    if (bannerAdView2) {
        world().ads().destroy_banner(bannerAdView2);
        bannerAdView2 = 0;
    }
    // The size of this view is fixed, so only the position can be out of range.
    std::optional<uint8_t> align = align_for(BannerPositionRec);
    if (!align) return;
    bannerAdView2 = make_banner<
        &AdsManager::OnBannerAdLoadedEventRec, &AdsManager::OnBannerAdFailedToLoadEventRec,
        &AdsManager::OnBannerAdOpenedEventRec, &AdsManager::OnBannerAdFailedToOpenEventRec,
        &AdsManager::OnBannerAdClosedEventRec>(rt::BannerSize::medium_rectangle, *align);
}

void AdsManager::ShowBannerAdsV2() {
    if (low_memory()) return;
    // A request made while there is no view has no effect.
    if (bannerAdView) world().ads().show_banner(bannerAdView);
}

void AdsManager::ShowRecBannerAdsV2() {
    if (low_memory()) return;
    if (bannerAdView2) world().ads().show_banner(bannerAdView2);
}

void AdsManager::HideBannerAdsV2() {
    // Hiding has no memory test, so it reaches the service whenever a view exists.
    if (bannerAdView) world().ads().hide_banner(bannerAdView);
}

void AdsManager::HideRecBannerAdsV2() {
    if (bannerAdView2) world().ads().hide_banner(bannerAdView2);
}

// The two views write the same lines: the log does not tell them apart.
void AdsManager::OnBannerAdLoadedEvent(rt::BannerView) {
    log_line("BannerV2 ad loaded");
}
void AdsManager::OnBannerAdFailedToLoadEvent(rt::BannerView, const rt::AdError& error) {
    log_line("BannerV2 ad failed to load with error code: ", error);
}
void AdsManager::OnBannerAdOpenedEvent(rt::BannerView) {
    log_line("BannerV2 ad opened");
}
void AdsManager::OnBannerAdFailedToOpenEvent(rt::BannerView, const rt::AdError& error) {
    log_line("BannerV2 ad failed to load with error code: ", error);
}
void AdsManager::OnBannerAdClosedEvent(rt::BannerView) {
    log_line("BannerV2 ad closed");
}

void AdsManager::OnBannerAdLoadedEventRec(rt::BannerView) {
    log_line("BannerV2 ad loaded");
}
void AdsManager::OnBannerAdFailedToLoadEventRec(rt::BannerView, const rt::AdError& error) {
    log_line("BannerV2 ad failed to load with error code: ", error);
}
void AdsManager::OnBannerAdOpenedEventRec(rt::BannerView) {
    log_line("BannerV2 ad opened");
}
void AdsManager::OnBannerAdFailedToOpenEventRec(rt::BannerView, const rt::AdError& error) {
    log_line("BannerV2 ad failed to load with error code: ", error);
}
void AdsManager::OnBannerAdClosedEventRec(rt::BannerView) {
    log_line("BannerV2 ad closed");
}
