#include "sequencer/SystemEngine.h"

#include "sequencer/AlsaMessages.h"
#include "sequencer/FluidSynthOutput.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SoundFont.h"

#include <stdexcept>
#include <utility>

namespace seq {

namespace {

    constexpr std::int64_t kTailFrames = std::int64_t(kReleaseTailMillis) * kSampleRate / 1000;
    const char* const kDrivers[] = { "pulseaudio", "alsa" };

    int silentCallback(void*, int, int, float*[], int, float*[])
    {
        return FLUID_OK;
    }

} // namespace

SystemEngine::SystemEngine(
    const Options& options, std::vector<std::string> soundFonts, std::shared_ptr<FluidSynthOutput> synth)
    : Engine(synth)
    , options_(options)
    , soundFonts_(std::move(soundFonts))
    , synth_(std::move(synth))
{
    starter_ = std::thread([this] { startUp(); });
    reaper_ = std::thread([this] { reap(); });
}

SystemEngine::~SystemEngine()
{
    {
        std::lock_guard guard(stateMutex_);
        quitting_ = true;
    }
    stateChanged_.notify_all();
    starter_.join();
    reaper_.join();
    std::lock_guard guard(driverMutex_);
    driver_.reset();
}

void SystemEngine::startUp()
{
    if (!options_.audio) {
        goSilent("Sound is turned off: the jukebox plays silently.");
        return;
    }
    if (soundFonts_.empty()) {
        std::string places;
        for (const std::string& p : standardSoundFonts())
            places += ", " + p;
        goSilent("No General MIDI SoundFont was found (a .sf2 or .sf3 file in the MIDI folder" + places
            + "): the jukebox plays silently.");
        return;
    }
    quietAlsaMessages();
    for (const char* name : kDrivers) {
        if (openDriver(name)) {
            std::lock_guard guard(stateMutex_);
            driverName_ = name;
            break;
        }
    }
    // Without a driver the probe ends in goSilent, which sets the notice with the flag: notice() must
    // never see the probe done and the reason not yet written.
    if (driverName_.empty()) {
        goSilent("No audio output could be opened (tried PulseAudio and ALSA): the jukebox plays silently.");
        return;
    }
    {
        std::lock_guard guard(stateMutex_);
        probed_ = true;
    }
    stateChanged_.notify_all();
    // A broken SoundFont in the MIDI folder must not silence the system's good one.
    const SoundFontChoice choice
        = loadFirstSoundFont(soundFonts_, [this](const std::string& path) { synth_->loadSoundFont(path); });
    if (choice.path.empty()) {
        goSilent(choice.notice + ": the jukebox plays silently.");
        return;
    }
    {
        std::lock_guard guard(stateMutex_);
        if (notice_.empty())
            notice_ = choice.notice;
    }
    settle();
}

void SystemEngine::settle()
{
    std::function<void(const std::string&)> tell;
    std::string notice;
    {
        std::lock_guard guard(stateMutex_);
        settled_ = true;
        tell = std::exchange(tellSettled_, nullptr);
        notice = notice_;
    }
    stateChanged_.notify_all();
    if (tell)
        tell(notice);
}

void SystemEngine::whenSettled(std::function<void(const std::string& notice)> tell)
{
    std::string notice;
    {
        std::lock_guard guard(stateMutex_);
        if (!settled_) {
            tellSettled_ = std::move(tell);
            return;
        }
        notice = notice_;
    }
    tell(notice);
}

SystemEngine::Driver SystemEngine::openDriver(const std::string& name)
{
    fluid_settings_setstr(synth_->settings(), "audio.driver", name.c_str());
    Driver probe(new_fluid_audio_driver2(synth_->settings(), silentCallback, nullptr));
    return probe;
}

void SystemEngine::goSilent(const std::string& why)
{
    {
        auto clock = scheduler().lock();
        scheduler().setOutput(std::make_shared<SilentOutput>());
        std::lock_guard guard(stateMutex_);
        steadyBase_ = std::chrono::steady_clock::now();
        steadyBaseFrame_ = scheduler().frame();
        silent_ = true;
        probed_ = true;
        if (notice_.empty())
            notice_ = why;
    }
    settle();
}

void SystemEngine::waitUntil(bool SystemEngine::*flag) const
{
    std::unique_lock guard(stateMutex_);
    stateChanged_.wait(guard, [&] { return this->*flag || quitting_; });
}

std::string SystemEngine::notice() const
{
    waitUntil(&SystemEngine::probed_);
    std::lock_guard guard(stateMutex_);
    return notice_;
}

void SystemEngine::advanceMillis(std::int64_t)
{
    throw std::logic_error("advanceMillis works only on the manual clock");
}

bool SystemEngine::silent() const
{
    std::lock_guard guard(stateMutex_);
    return silent_;
}

bool SystemEngine::audioRunning() const
{
    std::lock_guard guard(driverMutex_);
    return driver_ != nullptr;
}

void SystemEngine::sync()
{
    std::int64_t target;
    {
        std::lock_guard guard(stateMutex_);
        if (!silent_)
            return;
        const auto elapsed = std::chrono::steady_clock::now() - steadyBase_;
        // Nanoseconds times the rate leave 64 bits after 58 hours on the steady clock.
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
        target = steadyBaseFrame_
            + static_cast<std::int64_t>(static_cast<__int128>(nanos) * kSampleRate / 1'000'000'000);
    }
    std::int64_t now;
    {
        auto guard = scheduler().lock();
        now = scheduler().frame();
    }
    if (target > now)
        scheduler().advance(target - now, nullptr, nullptr);
}

void SystemEngine::started()
{
    waitUntil(&SystemEngine::settled_);
    std::string name;
    {
        std::lock_guard guard(stateMutex_);
        if (silent_ || quitting_)
            return;
        name = driverName_;
    }
    std::lock_guard guard(driverMutex_);
    if (driver_)
        return;
    fluid_settings_setstr(synth_->settings(), "audio.driver", name.c_str());
    driver_.reset(new_fluid_audio_driver2(synth_->settings(), audioCallback, this));
    if (!driver_)
        goSilent("The audio output (" + name + ") could not be opened again: the jukebox plays silently.");
}

int SystemEngine::audioCallback(void* data, int len, int, float*[], int nout, float* out[])
{
    auto* self = static_cast<SystemEngine*>(data);
    if (nout < 2)
        return FLUID_FAILED;
    self->scheduler().advance(len, out[0], out[1]);
    bool idle;
    {
        auto guard = self->scheduler().lock();
        idle = self->scheduler().idleFrames() >= kTailFrames;
    }
    if (idle) {
        // The driver cannot be deleted from its own thread: the reaper does it.
        std::lock_guard guard(self->stateMutex_);
        if (!self->reapAsked_) {
            self->reapAsked_ = true;
            self->stateChanged_.notify_all();
        }
    }
    return FLUID_OK;
}

void SystemEngine::reap()
{
    std::unique_lock state(stateMutex_);
    for (;;) {
        stateChanged_.wait(state, [&] { return reapAsked_ || quitting_; });
        if (quitting_)
            return;
        state.unlock();
        {
            std::lock_guard guard(driverMutex_);
            bool idle;
            {
                auto clock = scheduler().lock();
                idle = scheduler().idleFrames() >= kTailFrames;
            }
            if (idle)
                driver_.reset();
        }
        state.lock();
        reapAsked_ = false;
    }
}

std::unique_ptr<Engine> Engine::createSystem(const Options& options)
{
    std::vector<std::string> soundFonts = options.soundFont.empty() ? soundFontCandidates(options.midiFolder)
                                                                    : std::vector { options.soundFont };
    return std::make_unique<SystemEngine>(
        options, std::move(soundFonts), std::make_shared<FluidSynthOutput>());
}

} // namespace seq
