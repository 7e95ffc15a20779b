#pragma once

#include "engine/ad_service.h"
#include "engine/handles.h"
#include "engine/script.h"

#include <cstdint>
#include <string_view>

namespace rt {
class World;
}

// The game's one advertising component. The first one created registers itself and
// lives for the whole run; it drives the ad service: banner views, interstitial and
// rewarded ads, the ad-loading overlay and the no-internet and no-video notices.
class AdsManager final : public rt::Script {
  public:
    enum class BannerAdType : int32_t {
        Banner = 0,
        SmartBanner = 1,
        Adaptive = 2,
        LargeBanner = 3,
        MediumRectangle = 4,
    };
    enum class BannerAdPosition : int32_t {
        Top = 0,
        Bottom = 1,
        Center = 2,
        TopRight = 3,
        TopLeft = 4,
        BottomRight = 5,
        BottomLeft = 6,
    };
    enum class BannerAdPositionRec : int32_t {
        Top = 0,
        Bottom = 1,
        Center = 2,
        TopRight = 3,
        TopLeft = 4,
        BottomRight = 5,
        BottomLeft = 6,
    };

    static const rt::ScriptClass& descriptor();

    BannerAdType BannerType = BannerAdType::Banner;
    BannerAdPosition BannerPosition = BannerAdPosition::Top;
    BannerAdPositionRec BannerPositionRec = BannerAdPositionRec::Top;

  private:
    static rt::Ref<AdsManager> _instance;

  public:
    rt::ObjectId AdloadingScreen;
    rt::ObjectId nointernetconnect;
    rt::ObjectId novideoload;

  private:
    rt::ObjectId ob;
    rt::ObjectId obnointernet;
    rt::ObjectId obnovideo;
    rt::BannerView bannerAdView = 0;
    rt::BannerView bannerAdView2 = 0;

  public:
    // The registered manager, registering the one in the current scene when none is;
    // null when there is no manager at all, and then callers make no ad call.
    static AdsManager* Instance(rt::World& world);

    void ShowInterstitialAds();
    void ShowRewardedAds();
    void ShowBannerAdsV2();
    void HideBannerAdsV2();
    void ShowRecBannerAdsV2();
    void HideRecBannerAdsV2();

    void on_create() override;
    void on_first_run() override;

    static void reset_statics();

  private:
    bool low_memory() const;
    void register_here();

    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void OnAdSdkReady(bool success, const rt::AdError& error);
    void int_delay();
    void reward_delay();

    void OnInterstitialAdOpenedEvent();
    void OnInterstitialAdClosedEvent();
    void OnInterstitialAdErorEvent(const rt::AdError& error);
    void OnRewardedAdOpenedEvent();
    void OnRewardedAdClosedEvent();
    void OnAdReceivedRewardEvent();
    void OnRewardedAdErorEvent(const rt::AdError& error);

    void InitializeBannerAdsV2();
    void InitializeRecBannerAdsV2();
    void OnBannerAdLoadedEvent(rt::BannerView view);
    void OnBannerAdFailedToLoadEvent(rt::BannerView view, const rt::AdError& error);
    void OnBannerAdOpenedEvent(rt::BannerView view);
    void OnBannerAdFailedToOpenEvent(rt::BannerView view, const rt::AdError& error);
    void OnBannerAdClosedEvent(rt::BannerView view);
    void OnBannerAdLoadedEventRec(rt::BannerView view);
    void OnBannerAdFailedToLoadEventRec(rt::BannerView view, const rt::AdError& error);
    void OnBannerAdOpenedEventRec(rt::BannerView view);
    void OnBannerAdFailedToOpenEventRec(rt::BannerView view, const rt::AdError& error);
    void OnBannerAdClosedEventRec(rt::BannerView view);

    // One information line: the service's log tag directly followed by the text.
    void log_line(std::string_view text);
    void log_line(std::string_view text, const rt::AdError& error);
    void show_copy(rt::ObjectId& live, rt::ObjectId original);

    // Service handlers reach the manager through its handle, so an event that comes
    // after the manager is gone touches nothing.
    template <auto Handler> rt::AdService::AdHandler relay();
    template <auto Handler> rt::AdService::BannerHandler banner_relay();
    template <auto Loaded, auto FailedToLoad, auto Opened, auto FailedToOpen, auto Closed>
    rt::BannerView make_banner(rt::BannerSize size, uint8_t align);
};
