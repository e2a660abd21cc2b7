// Threads: see AudioLink.h (helper threads open and close; the driver's thread calls back).
#include "sequencer/AudioLink.h"

#include "sequencer/FluidSynthOutput.h"
#include "sequencer/Output.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace seq {

namespace {

    using Clock = std::chrono::steady_clock;

    constexpr const char* kPulse = "pulseaudio";
    constexpr const char* kAlsa = "alsa";
    constexpr int kAlsaPeriods = 4;

    std::int64_t nanosOf(Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    // FluidSynth's messages are sentences of their own; inside ours they lose the capital and the stop.
    std::string asReason(std::string message)
    {
        while (!message.empty() && (message.back() == '.' || message.back() == '\n'))
            message.pop_back();
        if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0]))
            && std::islower(static_cast<unsigned char>(message[1])))
            message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        return message;
    }

    void configure(fluid_settings_t* settings, const std::string& driver, int bufferFrames)
    {
        const int frames = bufferFrames > 0 ? bufferFrames : kBufferFrames;
        fluid_settings_setstr(settings, "audio.driver", driver.c_str());
        if (driver == kPulse) {
            fluid_settings_setint(settings, "audio.period-size", frames);
        } else {
            fluid_settings_setint(settings, "audio.period-size", std::max(64, frames / kAlsaPeriods));
            fluid_settings_setint(settings, "audio.periods", kAlsaPeriods);
        }
    }

    int periodOf(const std::string& driver, int bufferFrames)
    {
        const int frames = bufferFrames > 0 ? bufferFrames : kBufferFrames;
        return driver == kPulse ? frames : std::max(64, frames / kAlsaPeriods);
    }

    /// The periods a driver writes before its writes wait for the server or the card.
    int bufferedPeriodsOf(const std::string& driver)
    {
        return driver == kPulse ? 1 : kAlsaPeriods;
    }

    thread_local AudioLink* callbackLink = nullptr;

} // namespace

AudioLink::AudioLink(Owner* owner, std::shared_ptr<FluidSynthOutput> synth)
    : owner_(owner)
    , synth_(std::move(synth))
{
}

AudioLink::~AudioLink() = default;

std::vector<std::string> AudioLink::drivers()
{
    return { kPulse, kAlsa };
}

std::string AudioLink::labelOf(const std::string& driver)
{
    return driver == kPulse ? "PulseAudio" : driver == kAlsa ? "ALSA" : driver;
}

void AudioLink::open(std::shared_ptr<AudioLink> link, std::vector<std::string> drivers, int bufferFrames)
{
    Driver driver;
    std::string failure;
    for (const std::string& name : drivers) {
        configure(link->synth_->settings(), name, bufferFrames);
        link->name_ = name;
        link->periodFrames_ = periodOf(name, bufferFrames);
        link->bufferedPeriods_ = bufferedPeriodsOf(name);
        link->callbacks_ = 0;
        link->opened_ = nanosOf(Clock::now());
        link->lastCallback_ = link->opened_.load();
        driver.reset(new_fluid_audio_driver2(link->synth_->settings(), callback, link.get()));
        if (driver)
            break;
        failure += (failure.empty() ? "" : ", ") + labelOf(name) + " cannot be opened";
    }
    std::unique_lock guard(link->mutex);
    link->driver_ = std::move(driver);
    if (link->owner_) {
        link->owner_->opened(link, link->driver_ ? std::string() : failure);
        if (link->owner_)
            return;
    }
    // Nobody wants this output any more.
    guard.unlock();
    link->driver_.reset();
}

void AudioLink::close(std::shared_ptr<AudioLink> link)
{
    {
        // Waits for a callback under way; none reaches the owner after this.
        std::lock_guard guard(link->mutex);
        link->owner_ = nullptr;
    }
    link->driver_.reset();
}

int AudioLink::callback(void* data, int len, int, float*[], int nout, float* out[])
{
    auto* link = static_cast<AudioLink*>(data);
    callbackLink = link;
    link->lastCallback_ = nanosOf(Clock::now());
    ++link->callbacks_;
    if (nout < 2)
        return FLUID_FAILED;
    std::lock_guard guard(link->mutex);
    if (!link->owner_ || !link->owner_->renderPeriod(*link, len, out[0], out[1])) {
        std::fill(out[0], out[0] + len, 0.0f);
        std::fill(out[1], out[1] + len, 0.0f);
    }
    return FLUID_OK;
}

void AudioLink::driverError(const char* message)
{
    // Only what a driver's own thread reports counts: its callback ran on it before.
    AudioLink* link = callbackLink;
    if (!link)
        return;
    {
        MutexLock guard(link->errorMutex_);
        if (link->error_.empty())
            link->error_ = message;
    }
    link->failed_ = true;
}

std::string AudioLink::death() const
{
    if (failed_) {
        MutexLock guard(errorMutex_);
        return asReason(error_);
    }
    // A server that has not pulled a new stream yet is slow, not gone: until sound has flowed, only
    // the allowance counts.
    const bool flowing = flowed();
    const std::int64_t stall = flowing ? std::max<std::int64_t>(kStallMillis,
                                   std::int64_t(kStallPeriods) * periodFrames_ * 1000 / kSampleRate)
                                       : kFirstSoundMillis;
    const std::int64_t since = flowing ? lastCallback_.load() : opened_.load();
    const std::int64_t quiet = (nanosOf(Clock::now()) - since) / 1'000'000;
    if (quiet > stall)
        return labelOf(name_) + " took no sound for " + std::to_string(quiet) + " ms";
    return {};
}

} // namespace seq
