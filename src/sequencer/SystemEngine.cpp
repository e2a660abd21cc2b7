#include "sequencer/SystemEngine.h"

#include "sequencer/AlsaMessages.h"
#include "sequencer/DispatchThread.h"
#include "sequencer/FluidSynthOutput.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/PortClock.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SoundFont.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace seq {

namespace {

    /// Between two tries of an output refused at the start.
    constexpr std::chrono::milliseconds kProbePause { 100 };

    std::int64_t nanosOf(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    bool holdsSound(const float* samples, int n)
    {
        return std::any_of(samples, samples + n, [](float x) { return x != 0.0f; });
    }

} // namespace

SystemEngine::SystemEngine(
    const Options& options, std::vector<std::string> soundFonts, std::shared_ptr<FluidSynthOutput> synth)
    : Engine(synth)
    , options_(options)
    , soundFonts_(std::move(soundFonts))
    , synth_(std::move(synth))
    , closeFrames_(std::int64_t(std::max(options.idleCloseMillis, kReleaseTailMillis)) * kSampleRate / 1000)
    , drivers_(AudioLink::drivers())
    , preloader_(*synth_)
{
    FluidSynthOutput::setErrorHook(&AudioLink::driverError);
    worker_ = std::thread([this] { work(); });
}

SystemEngine::~SystemEngine()
{
    {
        MutexLock guard(stateMutex_);
        quitting_ = true;
    }
    stateChanged_.notify_all();
    worker_.join();
    std::unique_ptr<PortClock> portClock;
    {
        MutexLock guard(stateMutex_);
        portClock = std::move(portClock_);
    }
    portClock.reset();
    std::vector<std::shared_ptr<Link>> links;
    {
        MutexLock guard(stateMutex_);
        links.push_back(std::move(link_));
        links.push_back(std::move(attempt_));
        for (const auto& weak : abandoned_)
            links.push_back(weak.lock());
    }
    for (const auto& link : links) {
        if (link)
            retire(link);
    }
    // A driver stuck on a hung server is left behind rather than hang the program's exit.
    helpers_.waitFor(std::chrono::seconds(2));
}

void SystemEngine::work()
{
    startUp();
    Lock state(stateMutex_);
    for (;;) {
        // Asleep unless there is work: a stopped jukebox costs no wake-ups, a lost output one a
        // kRetryMillis while a song plays on silently.
        retryChanged_ = false;
        Clock::time_point wake;
        if (retryDue(wake)) {
            launchOpen(state);
        } else if (wake == Clock::time_point::max()) {
            while (!workDue())
                stateChanged_.wait(state);
        } else {
            while (!workDue() && stateChanged_.wait_until(state, wake) != std::cv_status::timeout) { }
        }
        if (quitting_)
            return;
        tellBack(state);
        runPreloads(state);
        if (closeAsked_) {
            closeAsked_ = false;
            std::shared_ptr<Link> idle;
            if (sound_ == Sound::Running && link_) {
                Scheduler::Lock clock(scheduler());
                // While an outside port plays, the audio output has nothing to do.
                if (port_ || scheduler().idleFrames() >= closeFrames_) {
                    idle = std::move(link_);
                    sound_ = Sound::Idle;
                }
            }
            if (idle)
                retire(std::move(idle));
        }
    }
}

bool SystemEngine::workDue() const
{
    return quitting_ || closeAsked_ || preloader_.pending() || retryChanged_
        || (backPending_ && link_ && link_->flowed());
}

bool SystemEngine::retryDue(Clock::time_point& wake)
{
    wake = Clock::time_point::max();
    if (sound_ != Sound::Lost || port_ || attempting_ || quitting_)
        return false;
    {
        Scheduler::Lock clock(scheduler());
        if (!scheduler().anyPlaying())
            return false; // the next Play tries at once
    }
    const auto due = attemptStarted_ + std::chrono::milliseconds(kRetryMillis);
    if (Clock::now() < due) {
        wake = due;
        return false;
    }
    return true;
}

void SystemEngine::tellBack(Lock&)
{
    if (!backPending_ || !link_ || !link_->flowed())
        return;
    backPending_ = false;
    lossNoticed_ = false;
    queueNotice({ NoticeTopic::Output, NoticeLevel::Information,
        "The sound output is back (" + AudioLink::labelOf(link_->name()) + "): playing with sound again." });
}

void SystemEngine::runPreloads(Lock&)
{
    while (preloader_.pending()) {
        stateMutex_.unlock();
        preloader_.run();
        if (std::string failure = synth_->takeSongFontFailure(); !failure.empty())
            queueNotice({ NoticeTopic::SongSoundFont, NoticeLevel::Warning, std::move(failure) });
        stateMutex_.lock();
    }
}

void SystemEngine::startUp()
{
    if (!options_.audio) {
        goOff("Sound is turned off: the jukebox plays silently.");
        return;
    }
    if (soundFonts_.empty()) {
        std::string places;
        for (const std::string& p : standardSoundFonts())
            places += ", " + p;
        goOff("No General MIDI SoundFont was found (a .sf2 or .sf3 file in the MIDI folder" + places
            + "): the jukebox plays silently.");
        return;
    }
    quietAlsaMessages();
    {
        // The output opened now stays open, idle, for the first Play; its answer is the notice.
        // A server that is still coming up (the login, Open With from cold) refuses at first: it is
        // asked again until it answers or the time is up.
        Lock state(stateMutex_);
        const auto giveUp = Clock::now() + std::chrono::milliseconds(kOpenMillis);
        for (;;) {
            launchOpen(state);
            while (attempting_ && !quitting_
                && stateChanged_.wait_until(state, giveUp) != std::cv_status::timeout) { }
            if (link_ || quitting_ || attempting_ || Clock::now() + kProbePause >= giveUp)
                break;
            const auto pauseEnds = Clock::now() + kProbePause;
            while (!quitting_ && stateChanged_.wait_until(state, pauseEnds) != std::cv_status::timeout) { }
        }
        if (!link_ && !quitting_) {
            if (attempt_)
                abandoned_.push_back(std::move(attempt_));
            // The SoundFont still loads: the output is tried again at the next Play.
            lose(state, {});
            notice_
                = "No audio output could be opened (tried PulseAudio and ALSA): the jukebox plays silently.";
            // An output that opens later says it is back, in this notice's place.
            noticeTopic_ = NoticeTopic::Output;
        }
        probed_ = true;
    }
    stateChanged_.notify_all();
    // A broken SoundFont in the MIDI folder must not silence the system's good one.
    const SoundFontChoice choice
        = loadFirstSoundFont(soundFonts_, [this](const std::string& path) { synth_->loadSoundFont(path); });
    if (choice.path.empty()) {
        goOff(choice.notice + ": the jukebox plays silently.");
        return;
    }
    {
        // The songs' clock waits for the SoundFont: the songs started meanwhile get their samples
        // before their first block.
        Lock state(stateMutex_);
        runPreloads(state);
        if (notice_.empty())
            notice_ = choice.notice;
        fontReady_ = true;
    }
    settle();
}

void SystemEngine::settle()
{
    std::function<void(const std::string&)> tell;
    std::string notice;
    NoticeTopic topic;
    {
        MutexLock state(stateMutex_);
        settled_ = true;
        tell = std::exchange(tellSettled_, nullptr);
        notice = notice_;
        topic = noticeTopic_;
    }
    stateChanged_.notify_all();
    if (!notice.empty())
        queueNotice({ topic, NoticeLevel::Warning, notice });
    if (tell)
        tell(notice);
}

void SystemEngine::whenSettled(std::function<void(const std::string& notice)> tell)
{
    std::string notice;
    {
        MutexLock state(stateMutex_);
        if (!settled_) {
            tellSettled_ = std::move(tell);
            return;
        }
        notice = notice_;
    }
    tell(notice);
}

void SystemEngine::goOff(const std::string& why)
{
    std::shared_ptr<Link> old;
    {
        MutexLock state(stateMutex_);
        old = std::move(link_);
        {
            Scheduler::Lock clock(scheduler());
            // An outside port plays on whatever becomes of the built-in sound.
            if (!port_)
                scheduler().setOutput(std::make_shared<SilentOutput>());
            steadyBase_ = Clock::now();
            steadyBaseFrame_ = scheduler().frame();
        }
        sound_ = Sound::Off;
        probed_ = fontReady_ = true;
        if (notice_.empty())
            notice_ = why;
    }
    if (old)
        retire(std::move(old));
    settle();
}

void SystemEngine::launchOpen(Lock&)
{
    attempting_ = true;
    attemptStarted_ = Clock::now();
    auto link = std::make_shared<Link>(static_cast<AudioLink::Owner*>(this), synth_);
    attempt_ = link;
    helpers_.spawn(
        [link, drivers = drivers_, frames = options_.bufferFrames] { Link::open(link, drivers, frames); });
}

void SystemEngine::opened(const std::shared_ptr<Link>& link, const std::string& failure)
{
    {
        Lock state(stateMutex_);
        attempting_ = false;
        std::erase_if(abandoned_, [](const std::weak_ptr<Link>& weak) { return weak.expired(); });
        retryChanged_ = true; // the next try may be due
        // An open given up on that comes back while the player is still without sound (a server
        // that hung and goes on) is as good as a new one, and sooner.
        const bool wanted = !quitting_ && sound_ != Sound::Off
            && (attempt_ == link || (sound_ == Sound::Lost && !attempt_ && !port_));
        if (attempt_ == link)
            attempt_.reset();
        if (!wanted || !failure.empty()) {
            link->letGo();
            if (wanted && sound_ == Sound::Opening)
                lose(state, lossPending_.empty() ? failure : lossPending_);
            lossPending_.clear();
        } else {
            const Sound was = sound_;
            link_ = link;
            lossPending_.clear();
            std::rotate(drivers_.begin(), std::find(drivers_.begin(), drivers_.end(), link->name()),
                std::find(drivers_.begin(), drivers_.end(), link->name()) + 1);
            if (was == Sound::Lost) {
                catchUp(state);
                Scheduler::Lock clock(scheduler());
                synth_->unmute();
            }
            if (was == Sound::Lost || was == Sound::Opening || was == Sound::Starting || was == Sound::Idle)
                sound_ = Sound::Running;
            if (was == Sound::Lost && lossNoticed_)
                backPending_ = true;
        }
    }
    stateChanged_.notify_all();
}

bool SystemEngine::renderPeriod(Link& link, int len, float* left, float* right)
{
    {
        MutexLock state(stateMutex_);
        // Until the SoundFont is there, the songs wait rather than lose their first notes.
        if (link_.get() != &link || sound_ != Sound::Running || !fontReady_)
            return false;
        if (port_) {
            // The dispatch thread is the clock: this output is closed by the worker.
            if (!closeAsked_) {
                closeAsked_ = true;
                stateChanged_.notify_all();
            }
            return false;
        }
        // The worker says the sound is back: a notice is made of strings, which this thread does
        // not allocate.
        if (backPending_ && link.flowed())
            stateChanged_.notify_all();
    }
    scheduler().advance(len, left, right);
    if (holdsSound(left, len) || holdsSound(right, len))
        lastSound_ = nanosOf(Clock::now());
    bool idle;
    {
        Scheduler::Lock clock(scheduler());
        idle = scheduler().idleFrames() >= closeFrames_;
    }
    if (idle) {
        // A driver cannot be deleted from its own thread: the worker closes it.
        MutexLock state(stateMutex_);
        if (!closeAsked_) {
            closeAsked_ = true;
            stateChanged_.notify_all();
        }
    }
    return true;
}

void SystemEngine::checkHealth(Lock& state)
{
    if (sound_ == Sound::Running && link_) {
        if (std::string why = link_->death(); !why.empty())
            lose(state, why);
    } else if (sound_ == Sound::Opening && attempt_
        && Clock::now() - attemptStarted_ > std::chrono::milliseconds(kOpenMillis)) {
        // The open may never come back (a hung server): let it go; it closes itself if it does.
        abandoned_.push_back(attempt_);
        attempt_.reset();
        std::string why = lossPending_.empty() ? AudioLink::labelOf(drivers_.front())
                + " did not answer within " + std::to_string(kOpenMillis / 1000) + " s"
                                               : lossPending_;
        lossPending_.clear();
        lose(state, why);
    }
}

void SystemEngine::lose(Lock& state, const std::string& why)
{
    if (link_)
        retire(std::move(link_));
    catchUp(state);
    {
        Scheduler::Lock clock(scheduler());
        synth_->mute();
        steadyBase_ = Clock::now();
        steadyBaseFrame_ = scheduler().frame();
    }
    sound_ = Sound::Lost;
    backPending_ = false;
    // The worker tries the output again while the song plays on.
    retryChanged_ = true;
    stateChanged_.notify_all();
    if (!lossNoticed_ && !why.empty()) {
        lossNoticed_ = true;
        queueNotice({ NoticeTopic::Output, NoticeLevel::Warning,
            "The sound output was lost (" + why + "): playing silently" });
    }
    if (why.empty())
        lossNoticed_ = true; // the caller says it in its own words
}

void SystemEngine::retire(std::shared_ptr<Link> link)
{
    helpers_.spawn([link] { Link::close(link); });
}

void SystemEngine::catchUp(Lock&)
{
    if ((sound_ != Sound::Off && sound_ != Sound::Lost) || port_)
        return;
    const auto elapsed = Clock::now() - steadyBase_;
    // Nanoseconds times the rate leave 64 bits after 58 hours on the steady clock.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    const std::int64_t target = steadyBaseFrame_
        + static_cast<std::int64_t>(static_cast<__int128>(nanos) * kSampleRate / 1'000'000'000);
    std::int64_t now;
    {
        Scheduler::Lock clock(scheduler());
        now = scheduler().frame();
    }
    if (target > now)
        scheduler().advance(target - now, nullptr, nullptr);
}

std::string SystemEngine::notice() const
{
    Lock state(stateMutex_);
    while (!probed_ && !quitting_)
        stateChanged_.wait(state);
    return notice_;
}

void SystemEngine::advanceMillis(std::int64_t)
{
    throw std::logic_error("advanceMillis works only on the manual clock");
}

bool SystemEngine::silent() const
{
    MutexLock state(stateMutex_);
    return sound_ == Sound::Off || sound_ == Sound::Lost;
}

bool SystemEngine::audioRunning() const
{
    MutexLock state(stateMutex_);
    return link_ != nullptr;
}

std::chrono::steady_clock::time_point SystemEngine::lastSound() const
{
    return Clock::time_point(std::chrono::nanoseconds(lastSound_.load()));
}

void SystemEngine::sync()
{
    Lock state(stateMutex_);
    if (portClock_) {
        portClock_->sync();
        return;
    }
    checkHealth(state);
    catchUp(state);
}

void SystemEngine::started()
{
    Lock state(stateMutex_);
    // The dispatch thread heard of the start from the scheduler; the audio output stays closed.
    if (port_)
        return;
    if (sound_ == Sound::Running && link_) {
        // An output that died while nothing played is replaced without a word when a new one opens;
        // the user hears of it only if none does.
        if (std::string why = link_->death(); !why.empty()) {
            retire(std::move(link_));
            lossPending_ = why;
            sound_ = Sound::Idle;
        }
    }
    switch (sound_) {
    case Sound::Idle:
        sound_ = Sound::Opening;
        launchOpen(state);
        break;
    case Sound::Lost:
        if (!attempting_)
            launchOpen(state);
        retryChanged_ = true; // a song plays: the worker keeps trying
        stateChanged_.notify_all();
        break;
    default:
        break;
    }
}

void SystemEngine::preload(int port, const std::vector<PresetUse>& presets)
{
    Lock state(stateMutex_);
    if (sound_ == Sound::Off)
        return;
    const std::uint64_t ticket = preloader_.ask(port, presets);
    if (preloader_.pending())
        stateChanged_.notify_all();
    // A first note whose samples are not loaded yet makes FluidSynth read them on the audio thread,
    // where the disk's wait becomes a late note or a dropout; a start a little later costs less.
    // Until the SoundFont is there no block plays, and the worker loads what is asked for before
    // the first; with an outside port the samples are not heard. Past the bound the song starts
    // anyway, and what is not loaded yet loads when its notes ask for it.
    if (!fontReady_ || port_ || quitting_)
        return;
    state.unlock();
    preloader_.waitFor(ticket, std::chrono::milliseconds(options_.preloadWaitMillis));
}

void SystemEngine::setSongFont(int port, const std::string& path)
{
    if (!synth_->wantSongFont(port, path))
        return;
    // The port's next preload loads it; a song let go gives its SoundFont back now.
    preloader_.askAgain(port, path.empty());
    Lock state(stateMutex_);
    if (path.empty() && sound_ != Sound::Off)
        stateChanged_.notify_all();
}

std::string SystemEngine::presetName(int port, const PresetUse& use) const
{
    return synth_->presetName(port, use);
}

void SystemEngine::setVolume(double fraction)
{
    // The port in use is the state's; the volume goes out under the clock's lock, as every message.
    MutexLock state(stateMutex_);
    Scheduler::Lock clock(scheduler());
    volume_ = fraction;
    synth_->setVolume(fraction);
    if (port_)
        port_->setVolume(fraction);
}

void SystemEngine::setSynthSound(const SynthSound& sound)
{
    Scheduler::Lock clock(scheduler());
    synth_->setLoudness(sound.loudness);
    synth_->setEffects(sound.reverb, sound.chorus);
}

const DispatchThread* SystemEngine::dispatcher() const
{
    MutexLock state(stateMutex_);
    return portClock_ ? &portClock_->dispatcher() : nullptr;
}

void SystemEngine::useMidiPort(std::shared_ptr<MidiPortOutput> port, std::function<void()> lost)
{
    // No audio callback may be moving the clock while another clock takes over: its link's lock
    // comes first (the lock order), then the state.
    std::shared_ptr<Link> link;
    {
        MutexLock state(stateMutex_);
        link = link_;
    }
    std::unique_lock<std::mutex> linkGuard;
    if (link)
        linkGuard = std::unique_lock(link->mutex);
    Lock state(stateMutex_);
    catchUp(state);
    if (portClock_) {
        // Its thread takes none of the engine's locks but the scheduler's, free here.
        portClock_->sync();
        portClock_.reset();
    }
    // What stopped devices still have to send (their notes' ends) goes to the output they played on.
    scheduler().dispatchDueNow();
    {
        Scheduler::Lock clock(scheduler());
        if (!port)
            scheduler().setOutput(
                sound_ == Sound::Off ? std::make_shared<SilentOutput>() : std::shared_ptr<Output>(synth_));
        port_ = port;
        // Back on the built-in sound without an output, the steady clock runs on from here.
        steadyBase_ = Clock::now();
        steadyBaseFrame_ = scheduler().frame();
    }
    if (port) {
        if (attempt_) {
            // An output being opened is not wanted now; it closes itself when it opens.
            abandoned_.push_back(std::move(attempt_));
            attempting_ = false;
        }
        if (sound_ == Sound::Opening)
            sound_ = Sound::Idle;
        if (link_) {
            closeAsked_ = true;
            stateChanged_.notify_all();
        }
        double volume;
        {
            Scheduler::Lock clock(scheduler());
            volume = volume_;
        }
        portClock_ = std::make_unique<PortClock>(scheduler(), port, volume, std::move(lost));
    }
}

std::unique_ptr<Engine> Engine::createSystem(const Options& options)
{
    // A SoundFont the user chose comes first; should it fail to load, the usual rule still plays.
    return std::make_unique<SystemEngine>(options, soundFontCandidates(options.midiFolder, options.soundFont),
        std::make_shared<FluidSynthOutput>());
}

} // namespace seq
