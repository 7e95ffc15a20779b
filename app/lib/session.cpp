/*
 * Ties one played world to its simulated ad network, its trace and its stored preferences. Session
 * joins them: each ad call or subscription change comes back through an observer and is emitted
 * into the world's trace, which a writer turns into lines for TraceFile. Write failures during
 * play are only remembered, by the store and by the C stream, so a command must call
 * confirm_stored and finish after the play to learn of them.
 */
#include "app/lib/session.h"

#include "engine/host/shown_text.h"
#include "engine/host/sqlite_preferences.h"

#include <cerrno>
#include <system_error>

namespace app {

WatchedPreferences::WatchedPreferences(std::unique_ptr<rt::Preferences> store, std::string file)
    : store_(std::move(store)), file_(std::move(file)) {}

bool WatchedPreferences::store(std::string_view key, int32_t value) {
    bool stored = store_->set(key, value);
    // Only the first failure is kept: if "a" and then "b" fail, confirm_stored names "a".
    if (!stored && !lost_) lost_.emplace(key);
    return stored;
}

void WatchedPreferences::confirm_stored() const {
    if (lost_)
        throw rt::PreferencesError(file_ + ": could not store the preference '" + *lost_ +
                                   "'; the file does not hold everything this run recorded");
}

TraceFile::TraceFile(const std::optional<std::filesystem::path>& file,
                     std::span<const std::filesystem::path> inputs)
    : file_(file) {
    if (!file_) return;
    for (const std::filesystem::path& input : inputs) {
        // A trace file that does not exist yet sets ec and compares as false, so a new name
        // passes.
        std::error_code ec;
        if (std::filesystem::equivalent(*file_, input, ec))
            throw InputError(rt::shown_text(file_->string(), 400) +
                             ": cannot write the trace over " + rt::shown_text(input.string(), 400) +
                             ", which this command reads");
    }
    // "wb" empties an existing file, so the inputs must be compared before this point.
    errno = 0;
    out_.reset(std::fopen(file_->c_str(), "wb"));
    if (!out_) {
        int why = errno;
        throw InputError(rt::shown_text(file_->string(), 400) + ": cannot create the trace file" +
                         (why ? " (" + std::generic_category().message(why) + ")" : ""));
    }
}

void TraceFile::write(std::string_view line, bool lasting) {
    std::fwrite(line.data(), 1, line.size(), out_.get());
    if (lasting) std::fflush(out_.get());
}

void TraceFile::finish() {
    if (!out_) return;
    // ferror still reports an earlier short write, whose result write() drops.
    if (std::fflush(out_.get()) != 0 || std::ferror(out_.get()))
        throw InputError(rt::shown_text(file_->string(), 400) + ": could not write the whole trace");
}

Session::Session(const Setup& setup)
    : ads_(setup.ads),
      world_(rt::WorldSetup{setup.classes, setup.prefs, ads_, setup.scenes, setup.seed}) {
    if (setup.trace) world_.trace().add(writer_.emplace(*setup.trace));
    ads_.set_clock([this] { return world_.now(); });
    ads_.set_call_observer([this](std::string_view call, std::string_view args) {
        world_.emit({.ev = rt::Ev::sdk, .name = call, .text = args});
    });
    ads_.set_subscription_observer(
        [this](bool subscribed, std::string_view event, rt::BannerView view) {
            world_.emit({.ev = subscribed ? rt::Ev::subscribe : rt::Ev::unsubscribe,
                         .name = event,
                         .value = static_cast<int>(view)});
        });
}

Session::~Session() {
    // The callbacks capture this and reach world_, which is destroyed before ads_, so they are
    // detached while both are alive.
    ads_.set_clock([this] { return world_.now(); });
    ads_.set_call_observer({});
    ads_.set_subscription_observer({});
    ads_.set_clock({});
    if (writer_) world_.trace().remove(*writer_);
}

} // namespace app
