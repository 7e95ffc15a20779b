/*
 * Plays the part of an ad network on game time. The game's calls are counted and reported to an
 * observer, and their outcomes are queued as timed events rather than handed back at once.
 * Injected events join the same queue. deliver_due must be called for anything to arrive: it takes
 * the due events in time order, and each one updates the shared state before the subscribed
 * handlers run. Handlers may call back into the network, so the delivery code copies them before
 * use and leaves what they queue to the next delivery.
 */
#include "sim_ad_network.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace rt {

std::string AdError::text() const {
    return "code " + std::to_string(code) + ": " + message;
}

std::string_view banner_size_name(BannerSize size) {
    switch (size) {
    case BannerSize::standard:
        return "standard";
    case BannerSize::large:
        return "large";
    case BannerSize::medium_rectangle:
        return "medium_rectangle";
    case BannerSize::smart:
        return "smart";
    case BannerSize::adaptive:
        return "adaptive";
    }
    return "unknown";
}

// Joins the names of the set flags in table order with '|'. Bits outside the six flags are
// ignored, so a value with none of them gives "none".
std::string align_text(uint8_t align) {
    // Vertical first, as one says "top right".
    static constexpr std::pair<uint8_t, const char*> names[] = {
        {align_top, "top"},   {align_vcenter, "vcenter"}, {align_bottom, "bottom"},
        {align_left, "left"}, {align_hcenter, "hcenter"}, {align_right, "right"},
    };
    std::string out;
    for (auto [flag, name] : names) {
        if (!(align & flag)) continue;
        if (!out.empty()) out += '|';
        out += name;
    }
    return out.empty() ? "none" : out;
}

namespace {

// Due times are sums of float frame times; an event due within this much of now is due.
constexpr double due_slack = 1e-6;
constexpr size_t ad_event_count = 7;
constexpr size_t banner_event_count = 5;

const AdError no_interstitial{1, "no interstitial is loaded"};
const AdError no_rewarded{1, "no rewarded ad is loaded"};
const AdError no_banner_fill{2, "no banner to fill the view"};

// A name's position must equal the numeric value of its event: inject casts a found index to the
// enum, and on_ad_event indexes this table with the enum. Reorder or extend both together, along
// with the count above.
constexpr std::array<const char*, ad_event_count> ad_event_names = {
    "interstitial_opened", "interstitial_closed", "interstitial_error", "rewarded_opened",
    "rewarded_closed",     "reward_received",     "rewarded_error",
};
constexpr std::array<const char*, banner_event_count> banner_event_names = {
    "banner_loaded",         "banner_failed_to_load", "banner_opened",
    "banner_failed_to_open", "banner_closed",
};

// Gives an optional because index 0 is a real match; callers test whether a value is present, not
// whether it is nonzero.
template <size_t N>
std::optional<size_t> index_of(const std::array<const char*, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return i;
    return std::nullopt;
}

// Decides whether handlers get a pointer to the error or null. A code and message injected with
// any other ad event stay in the queue entry and do not reach the handlers.
bool carries_error(AdEvent e) {
    return e == AdEvent::interstitial_error || e == AdEvent::rewarded_error;
}
bool carries_error(BannerEvent e) {
    return e == BannerEvent::failed_to_load || e == BannerEvent::failed_to_open;
}

} // namespace

struct SimulatedAdNetwork::Impl {
    enum class Kind { ready, ad, banner };
    // One queued event. Which of the payload fields count depends on kind; the rest keep their
    // defaults.
    struct Pending {
        double due;
        uint64_t seq;
        Kind kind;
        bool success = false; // ready
        AdEvent ad = AdEvent::interstitial_opened;
        BannerEvent banner = BannerEvent::loaded;
        BannerView view = 0; // banner: 0 for every view
        AdError error;
        bool ends_showing = false; // the close of an ad this network put on screen
        // Orders by due time, then by queue order. Used with std::greater it puts the earliest
        // event at the front of the heap, and events due at the same moment come out in the order
        // they were queued.
        bool operator>(const Pending& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct View {
        BannerSize size;
        uint8_t align;
        bool loaded = false;
        bool shown = false;
        std::array<std::vector<BannerHandler>, banner_event_count> handlers;
        std::vector<uint8_t> subscribed; // the events of its handlers, in subscription order
    };

    AdNetworkSettings settings;
    Clock clock;
    CallObserver observer;
    SubscriptionObserver subscriptions;
    // The transparent comparison lets a string_view be looked up without building a string first.
    std::map<std::string, int, std::less<>> counts;
    AdConfig config;
    bool ready = false;
    double last_delivery = 0;
    // Raised when a show succeeds and lowered when the close queued by that show is delivered.
    // Injected opens and closes leave it alone, so it cannot fall below zero.
    int open_ads = 0;
    std::optional<double> last_interstitial; // when the last one was shown

    // Whether the network has an interstitial to show now, the frequency cap included.
    bool interstitial_available() const {
        if (!ready || !settings.interstitial_loaded) return false;
        double cap = settings.interstitial_min_interval;
        // With a cap of 30 and a show at 100, a request at 129 is refused (29 is too short) and
        // one at 130 passes. The slack keeps rounding in summed frame times from refusing a
        // request right on the limit.
        return cap <= 0 || !last_interstitial || now() - *last_interstitial >= cap - due_slack;
    }

    std::vector<ReadyHandler> ready_handlers;
    std::array<std::vector<AdHandler>, ad_event_count> ad_handlers;
    std::map<BannerView, View> views; // ids rise, so this is creation order
    // Starts at 1 because 0 stands for every view in a pending banner event. Ids are not reused,
    // so a late event cannot reach a newer view by mistake.
    BannerView next_view = 1;

    std::vector<Pending> queue; // a min-heap on (due, seq)
    std::vector<Pending> held;  // queued during a delivery: they wait for the next one
    uint64_t next_seq = 0;

    double now() const { return clock ? clock() : last_delivery; }

    // The count goes up before the observer runs, so an observer that reads it sees this call
    // included.
    void note(std::string_view call, std::string_view args) {
        auto it = counts.find(call);
        if (it == counts.end())
            counts.emplace(std::string(call), 1);
        else
            it->second += 1;
        if (observer) observer(call, args);
    }

    void subscription(bool on, std::string_view event, BannerView view = 0) const {
        if (subscriptions) subscriptions(on, event, view);
    }

    // Numbers the event here, whatever seq the caller filled in. deliver_due relies on these
    // numbers rising in queue order.
    void push(Pending p) {
        p.seq = next_seq++;
        queue.push_back(std::move(p));
        std::push_heap(queue.begin(), queue.end(), std::greater<>{});
    }

    void queue_ad(double due, AdEvent event, AdError error = {}, bool ends_showing = false) {
        push({.due = due,
              .seq = 0,
              .kind = Kind::ad,
              .ad = event,
              .error = std::move(error),
              .ends_showing = ends_showing});
    }

    void queue_banner(double due, BannerView view, BannerEvent event, AdError error = {}) {
        push({.due = due,
              .seq = 0,
              .kind = Kind::banner,
              .banner = event,
              .view = view,
              .error = std::move(error)});
    }

    // The outcome is fixed from the settings when the event is queued, so a later set_settings
    // does not change a report already on its way. The message is sent on success too, with code
    // 0.
    void queue_ready(double due) {
        bool ok = settings.init_success;
        push({.due = due,
              .seq = 0,
              .kind = Kind::ready,
              .success = ok,
              .error = {ok ? 0 : 1, settings.init_error}});
    }

    std::string view_args(BannerView view) const { return "view=" + std::to_string(view); }

    void deliver(const Pending& p) {
        switch (p.kind) {
        case Kind::ready: {
            // Set before the handlers run, so one that asks for an ad straight away finds the
            // network ready. A failed report leaves the flag as it was.
            if (p.success) ready = true;
            // A handler may subscribe more; those hear the next report, not this one.
            size_t n = ready_handlers.size();
            for (size_t i = 0; i < n; ++i) {
                // Copied because the handler may subscribe another, which can reallocate the
                // vector and destroy the stored callable while it runs.
                ReadyHandler h = ready_handlers[i];
                h(p.success, p.error);
            }
            break;
        }
        case Kind::ad: {
            // Lowered first, so a handler of the close no longer sees this ad counted as open.
            if (p.ends_showing) open_ads -= 1;
            auto slot = static_cast<size_t>(p.ad);
            size_t n = ad_handlers[slot].size();
            for (size_t i = 0; i < n; ++i) {
                AdHandler h = ad_handlers[slot][i];
                h(carries_error(p.ad) ? &p.error : nullptr);
            }
            break;
        }
        case Kind::banner: {
            if (p.view != 0) {
                deliver_banner(p.view, p);
                break;
            }
            // The ids are collected first because handlers may create or destroy views, which
            // would upset a walk over the map itself. Views created meanwhile miss this event, and
            // destroyed ones are skipped by the lookup in deliver_banner.
            std::vector<BannerView> all;
            for (const auto& [id, v] : views)
                all.push_back(id);
            for (BannerView id : all)
                deliver_banner(id, p);
            break;
        }
        }
    }

    void deliver_banner(BannerView id, const Pending& p) {
        auto it = views.find(id);
        if (it == views.end()) return; // destroyed before its event came
        if (p.banner == BannerEvent::loaded) it->second.loaded = true;
        auto slot = static_cast<size_t>(p.banner);
        size_t n = it->second.handlers[slot].size();
        for (size_t i = 0; i < n; ++i) {
            it = views.find(id); // a handler may have destroyed the view
            if (it == views.end()) return;
            // The copy keeps the callable alive even if it destroys its own view or adds a handler
            // to this same list.
            BannerHandler h = it->second.handlers[slot][i];
            h(id, carries_error(p.banner) ? &p.error : nullptr);
        }
    }
};

SimulatedAdNetwork::SimulatedAdNetwork(AdNetworkSettings settings)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    // Room for usual use, so that queueing seldom allocates; both vectors can still grow past it.
    impl_->queue.reserve(32);
    impl_->held.reserve(8);
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::set_settings(const AdNetworkSettings& settings) {
    impl_->settings = settings;
}

const AdNetworkSettings& SimulatedAdNetwork::settings() const {
    return impl_->settings;
}

bool SimulatedAdNetwork::known_event_kind(std::string_view kind) {
    return kind == "initialised" || index_of(ad_event_names, kind) ||
           index_of(banner_event_names, kind);
}

// The time is absolute, and one already past is due at the next delivery. A view is not checked
// here but when the event is delivered. An "initialised" event takes its outcome from the settings
// and ignores the code and message given.
bool SimulatedAdNetwork::inject(const InjectedAdEvent& event) {
    AdError error{event.code, event.message};
    if (event.kind == "initialised") {
        impl_->queue_ready(event.at);
    } else if (auto ad = index_of(ad_event_names, event.kind)) {
        impl_->queue_ad(event.at, static_cast<AdEvent>(*ad), error);
    } else if (auto banner = index_of(banner_event_names, event.kind)) {
        impl_->queue_banner(event.at, event.view, static_cast<BannerEvent>(*banner), error);
    } else {
        return false;
    }
    return true;
}

void SimulatedAdNetwork::set_clock(Clock clock) {
    impl_->clock = std::move(clock);
}

void SimulatedAdNetwork::set_call_observer(CallObserver observer) {
    impl_->observer = std::move(observer);
}

void SimulatedAdNetwork::set_subscription_observer(SubscriptionObserver observer) {
    impl_->subscriptions = std::move(observer);
}

int SimulatedAdNetwork::count(std::string_view call) const {
    auto it = impl_->counts.find(call);
    return it == impl_->counts.end() ? 0 : it->second;
}

bool SimulatedAdNetwork::ready() const {
    return impl_->ready;
}

std::vector<BannerView> SimulatedAdNetwork::banners() const {
    std::vector<BannerView> out;
    for (const auto& [id, v] : impl_->views)
        out.push_back(id);
    return out;
}

bool SimulatedAdNetwork::banner_exists(BannerView view) const {
    return impl_->views.contains(view);
}

bool SimulatedAdNetwork::banner_loaded(BannerView view) const {
    auto it = impl_->views.find(view);
    return it != impl_->views.end() && it->second.loaded;
}

bool SimulatedAdNetwork::banner_shown(BannerView view) const {
    auto it = impl_->views.find(view);
    return it != impl_->views.end() && it->second.shown;
}

// An unknown view reads as standard, so ask banner_exists first where the difference matters.
BannerSize SimulatedAdNetwork::banner_size(BannerView view) const {
    auto it = impl_->views.find(view);
    return it == impl_->views.end() ? BannerSize::standard : it->second.size;
}

uint8_t SimulatedAdNetwork::banner_align(BannerView view) const {
    auto it = impl_->views.find(view);
    return it == impl_->views.end() ? 0 : it->second.align;
}

bool SimulatedAdNetwork::ad_open() const {
    return impl_->open_ads > 0;
}

std::string_view SimulatedAdNetwork::log_tag() const {
    return "[AdNet] ";
}

void SimulatedAdNetwork::configure(const AdConfig& config) {
    impl_->config = config;
    std::string args = std::string("adaptive_banners=") + (config.adaptive_banners ? "on" : "off") +
                       " privacy_dialog=" + (config.privacy_dialog ? "on" : "off");
    if (config.agreement_url) args += " agreement_url=" + *config.agreement_url;
    if (config.privacy_url) args += " privacy_url=" + *config.privacy_url;
    impl_->note("configure", args);
}

// Each call queues its own report: at time 2.0 with a delay of 0.5 it is due at 2.5.
void SimulatedAdNetwork::initialise() {
    impl_->note("initialise", "");
    impl_->queue_ready(impl_->now() + impl_->settings.ready_delay);
}

void SimulatedAdNetwork::on_initialised(ReadyHandler handler) {
    impl_->ready_handlers.push_back(std::move(handler));
    impl_->subscription(true, "initialised");
}

BannerView SimulatedAdNetwork::create_banner(BannerSize size, uint8_t align) {
    BannerView id = impl_->next_view++;
    impl_->views.emplace(id, Impl::View{size, align});
    impl_->note("create_banner",
                "size=" + std::string(banner_size_name(size)) + " align=" + align_text(align));
    return id;
}

void SimulatedAdNetwork::on_banner_event(BannerView view, BannerEvent event,
                                         BannerHandler handler) {
    auto it = impl_->views.find(view);
    if (it == impl_->views.end()) return;
    auto slot = static_cast<size_t>(event);
    it->second.handlers[slot].push_back(std::move(handler));
    // One entry per handler, repeats included, so destroy_banner reports as many removals as there
    // were subscriptions.
    it->second.subscribed.push_back(static_cast<uint8_t>(slot));
    impl_->subscription(true, banner_event_names[slot], view);
}

void SimulatedAdNetwork::load_banner(BannerView view) {
    impl_->note("load_banner", impl_->view_args(view));
    if (!impl_->views.contains(view)) return;
    double due = impl_->now() + impl_->settings.banner_load_delay;
    // Success or failure is settled at the call, not when the event falls due.
    if (impl_->settings.banner_load_fails)
        impl_->queue_banner(due, view, BannerEvent::failed_to_load, no_banner_fill);
    else
        impl_->queue_banner(due, view, BannerEvent::loaded);
}

// Takes effect at once and queues no event. The shown flag is independent of loaded, and a missing
// view is still noted as a call.
void SimulatedAdNetwork::show_banner(BannerView view) {
    impl_->note("show_banner", impl_->view_args(view));
    if (auto it = impl_->views.find(view); it != impl_->views.end()) it->second.shown = true;
}

void SimulatedAdNetwork::hide_banner(BannerView view) {
    impl_->note("hide_banner", impl_->view_args(view));
    if (auto it = impl_->views.find(view); it != impl_->views.end()) it->second.shown = false;
}

void SimulatedAdNetwork::destroy_banner(BannerView view) {
    impl_->note("destroy_banner", impl_->view_args(view));
    auto it = impl_->views.find(view);
    if (it == impl_->views.end()) return;
    // Moved out before the erase destroys the view. The reports follow the erase, so the observer
    // finds the view already gone. Events still queued for it are dropped at delivery.
    std::vector<uint8_t> gone = std::move(it->second.subscribed);
    impl_->views.erase(it);
    for (uint8_t slot : gone)
        impl_->subscription(false, banner_event_names[slot], view);
}

bool SimulatedAdNetwork::interstitial_loaded() {
    impl_->note("interstitial_loaded", "");
    // show_interstitial uses the same check directly, so a show does not add to the count of
    // interstitial_loaded calls.
    return impl_->interstitial_available();
}

void SimulatedAdNetwork::show_interstitial() {
    impl_->note("show_interstitial", "");
    double now = impl_->now();
    if (!impl_->interstitial_available()) {
        // A refused show leaves last_interstitial alone, so repeated attempts do not prolong the
        // cap.
        impl_->queue_ad(now, AdEvent::interstitial_error, no_interstitial);
        return;
    }
    // The cap runs from the show, not from the close. With ad_open_seconds at 3, a show at 10
    // queues the opening for 10 and the close for 13, while ad_open() is true from this call on.
    impl_->last_interstitial = now;
    impl_->open_ads += 1;
    impl_->queue_ad(now, AdEvent::interstitial_opened);
    impl_->queue_ad(now + impl_->settings.ad_open_seconds, AdEvent::interstitial_closed, {}, true);
}

bool SimulatedAdNetwork::rewarded_loaded() {
    impl_->note("rewarded_loaded", "");
    return impl_->ready && impl_->settings.rewarded_loaded;
}

void SimulatedAdNetwork::show_rewarded() {
    impl_->note("show_rewarded", "");
    double now = impl_->now();
    if (!impl_->ready || !impl_->settings.rewarded_loaded) {
        impl_->queue_ad(now, AdEvent::rewarded_error, no_rewarded);
        return;
    }
    impl_->open_ads += 1;
    double closes = now + impl_->settings.ad_open_seconds;
    impl_->queue_ad(now, AdEvent::rewarded_opened);
    // Due at the same moment as the close, so queue order decides: the reward must be queued first
    // to be heard before the ad closes.
    impl_->queue_ad(closes, AdEvent::reward_received);
    impl_->queue_ad(closes, AdEvent::rewarded_closed, {}, true);
}

void SimulatedAdNetwork::on_ad_event(AdEvent event, AdHandler handler) {
    auto slot = static_cast<size_t>(event);
    impl_->ad_handlers[slot].push_back(std::move(handler));
    impl_->subscription(true, ad_event_names[slot]);
}

void SimulatedAdNetwork::deliver_due(double now) {
    Impl& m = *impl_;
    // Recorded before any handler runs, so without a clock the calls handlers make are timed at
    // this delivery.
    m.last_delivery = now;
    // Events numbered from here on were queued by handlers during this delivery. If next_seq is
    // 12, a handler's zero-delay load becomes 12 and is held back. Without this, a handler that
    // shows an ad again on each error could keep the loop going forever.
    uint64_t cutoff = m.next_seq;
    while (!m.queue.empty() && m.queue.front().due <= now + due_slack) {
        std::pop_heap(m.queue.begin(), m.queue.end(), std::greater<>{});
        // Taken out of the heap before delivery, since handlers may push to the queue and move its
        // storage.
        Impl::Pending p = std::move(m.queue.back());
        m.queue.pop_back();
        if (p.seq >= cutoff) {
            m.held.push_back(std::move(p));
            continue;
        }
        m.deliver(p);
    }
    // Put back with their original seq rather than through push, so they keep their order among
    // events due at the same time.
    for (Impl::Pending& p : m.held) {
        m.queue.push_back(std::move(p));
        std::push_heap(m.queue.begin(), m.queue.end(), std::greater<>{});
    }
    m.held.clear();
}

} // namespace rt
