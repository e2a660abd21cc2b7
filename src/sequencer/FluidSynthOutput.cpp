#include "sequencer/FluidSynthOutput.h"

#include "sequencer/MidiSystem.h"
#include "sequencer/RmidSoundSet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include <malloc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace seq {

namespace {

    std::atomic<FluidSynthOutput::ErrorHook> errorHook { nullptr };

    // FluidSynth reports its failures on stderr; ours come back as exceptions and notices instead.
    void quietLog(int level, const char* message, void*)
    {
        if (level <= FLUID_ERR && message) {
            if (auto hook = errorHook.load())
                hook(message);
        }
    }

    constexpr int kDrumBank = 128;

    /// Counts a run that holds FluidSynth's lock over the disk's reads (a pin, a SoundFont's load or
    /// unload) while it lasts.
    struct Busy {
        std::atomic<int>& count;
        explicit Busy(std::atomic<int>& c)
            : count(c)
        {
            ++count;
        }
        ~Busy() { --count; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };

    void makeDrumChannel(fluid_synth_t* synth, int channel)
    {
        fluid_synth_set_channel_type(synth, channel, CHANNEL_TYPE_DRUM);
        fluid_synth_bank_select(synth, channel, kDrumBank);
    }

    // The preset FluidSynth's program change ends up with, its fallbacks included: a missing kit
    // falls back to the standard kit, a missing variation to the bank-0 instrument, then the piano.
    std::pair<int, int> resolve(fluid_sfont_t* font, PresetUse use)
    {
        auto has
            = [&](int bank, int program) { return fluid_sfont_get_preset(font, bank, program) != nullptr; };
        if (use.drums)
            return { kDrumBank, has(kDrumBank, use.program) ? use.program : 0 };
        if (has(use.bank, use.program))
            return { use.bank, use.program };
        return { 0, has(0, use.program) ? use.program : 0 };
    }

} // namespace

void FluidSynthOutput::SettingsDeleter::operator()(fluid_settings_t* s) const
{
    delete_fluid_settings(s);
}
void FluidSynthOutput::SynthDeleter::operator()(fluid_synth_t* s) const
{
    delete_fluid_synth(s);
}

void FluidSynthOutput::FileCloser::operator()(const int* fd) const
{
    ::close(*fd);
    delete fd;
}

void FluidSynthOutput::setErrorHook(ErrorHook hook)
{
    errorHook = hook;
}

FluidSynthOutput::FluidSynthOutput(int renderThreads)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, quietLog, nullptr);
    });
    settings_.reset(new_fluid_settings());
    if (!settings_)
        throw std::runtime_error("FluidSynth: cannot create its settings");
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings_.get(), "synth.midi-channels", 16 * kPorts);
    // The default SoundFont holds 140 MB of samples; a song needs a few of its instruments.
    fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 1);
    if (renderThreads > 1)
        fluid_settings_setint(settings_.get(), "synth.cpu-cores", renderThreads);
    synth_.reset(new_fluid_synth(settings_.get()));
    if (!synth_)
        throw std::runtime_error("FluidSynth: cannot create the synthesizer");
    fluid_settings_getnum_default(settings_.get(), "synth.gain", &loudness_);
    // FluidSynth makes only channel 10 of the first block a drum channel; every port needs its own.
    for (int port = 1; port < kPorts; ++port)
        makeDrumChannel(synth_.get(), port * 16 + 9);
    // Every channel starts on its power-on preset, as a SoundFont load with a preset reset gives it.
    for (int channel = 0; channel < 16 * kPorts; ++channel)
        repend(channel, 0);
    songFontId_.fill(-1);
}

FluidSynthOutput::~FluidSynthOutput() = default;

int FluidSynthOutput::loadFont(const std::string& path, std::unique_ptr<int, FileCloser>& file)
{
    // Opened without waiting for a writer, so that a FIFO named as the SoundFont fails here instead
    // of holding FluidSynth's lock for ever; FluidSynth then opens this very file through /proc (and
    // again for each sample it loads), so a file swapped in after the check is never read.
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0)
        throw std::runtime_error(path + ": cannot open the SoundFont: " + std::strerror(errno));
    file.reset(new int(raw));
    struct stat info { };
    if (::fstat(raw, &info) != 0)
        throw std::runtime_error(path + ": cannot read the SoundFont: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error(path + ": not a regular file");
    std::string opened = "/proc/self/fd/" + std::to_string(raw);
    // A machine without /proc (a bare container) still loads it, by the path just checked.
    if (::access(opened.c_str(), R_OK) != 0)
        opened = path;
    {
        MutexLock sound(soundMutex_);
        loading_ = true;
    }
    // No preset selected yet: selecting one on every channel would load the piano and the drum kit
    // for a window that may never play.
    const int id = fluid_synth_sfload(synth_.get(), opened.c_str(), 0);
    {
        MutexLock sound(soundMutex_);
        loading_ = false;
        if (std::exchange(deferred_, false))
            applySound();
    }
    if (id == FLUID_FAILED)
        throw std::runtime_error(path + ": FluidSynth cannot load this SoundFont");
    return id;
}

int FluidSynthOutput::loadSongFontFile(const std::string& path, std::unique_ptr<int, FileCloser>& file)
{
    // An RMID file brings its DLS sound set inside: copied into a file of its own, which FluidSynth
    // reads through libinstpatch. Anything else is loaded as a SoundFont.
    std::optional<ByteRange> set;
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info { };
    if (raw >= 0 && ::fstat(raw, &info) == 0 && S_ISREG(info.st_mode))
        set = rmidSoundSet(raw);
    if (!set) {
        if (raw >= 0)
            ::close(raw);
        return loadFont(path, file);
    }
    const int copy = copyRmidSoundSet(raw, *set);
    const int error = errno;
    ::close(raw);
    if (copy < 0)
        throw std::runtime_error(path + ": cannot read its DLS sound set: " + std::strerror(error));
    try {
        const int id = loadFont("/proc/self/fd/" + std::to_string(copy), file);
        ::close(copy);
        return id;
    } catch (const std::exception&) {
        ::close(copy);
        throw std::runtime_error(path + ": FluidSynth cannot load its DLS sound set");
    }
}

void FluidSynthOutput::loadSoundFont(const std::string& path)
{
    std::unique_ptr<int, FileCloser> file;
    const int id = loadFont(path, file);
    // The id first: whoever sees the font sees its id too.
    font_.store(id, std::memory_order_release);
    sfont_.store(fluid_synth_get_sfont_by_id(synth_.get(), id), std::memory_order_release);
    fontFiles_.push_back(std::move(file));
    MutexLock guard(pinMutex_);
    applyPins();
}

bool FluidSynthOutput::wantSongFont(int port, const std::string& path)
{
    MutexLock guard(pinMutex_);
    std::string& wanted = wantedFont_.at(static_cast<std::size_t>(port));
    if (wanted == path)
        return false;
    wanted = path;
    return true;
}

std::string FluidSynthOutput::takeSongFontFailure()
{
    MutexLock guard(pinMutex_);
    return std::exchange(songFontFailure_, {});
}

std::string FluidSynthOutput::songFont(int port) const
{
    MutexLock guard(pinMutex_);
    return songFonts_.at(static_cast<std::size_t>(port)).path;
}

void FluidSynthOutput::endVoices(int port)
{
    // Its song is over: what still rings of it (the device cuts it shortly anyway) ends now.
    for (int channel = port * 16; channel < port * 16 + 16; ++channel)
        fluid_synth_all_sounds_off(synth_.get(), channel);
    if (fluid_synth_get_active_voice_count(synth_.get()) == 0)
        return;
    if (renderedByCaller_) {
        float left[kBlockFrames], right[kBlockFrames];
        fluid_synth_write_float(synth_.get(), kBlockFrames, left, 0, 1, right, 0, 1);
        return;
    }
    // The audio thread renders a block within a period (about 93 ms); a muted or stopped output
    // renders none, and the SoundFont is then freed whenever FluidSynth next renders.
    const std::uint64_t before = blocks_.load();
    for (int waited = 0; waited < 250 && blocks_.load() == before; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FluidSynthOutput::syncSongFonts()
{
    MutexLock guard(pinMutex_);
    applyPins();
    for (int port = 0; port < kPorts; ++port)
        syncSongFont(port);
    applyPins();
}

void FluidSynthOutput::syncSongFont(int port)
{
    const auto p = static_cast<std::size_t>(port);
    SongFont& font = songFonts_[p];
    if (font.path == wantedFont_[p] || font_ < 0)
        return;
    if (font.id >= 0) {
        {
            MutexLock fonts(fontMutex_);
            songFontId_[p] = -1;
            songSfont_[p] = nullptr;
        }
        for (auto it = pinned_.begin(); it != pinned_.end();)
            it = it->font == font.id ? pinned_.erase(it) : std::next(it);
        endVoices(port);
        // The channels that play its presets let go of them.
        const Busy unloading { pinning_ };
        fluid_synth_sfunload(synth_.get(), font.id, 0);
        // FluidSynth frees a SoundFont in many small pieces, which the C library keeps for the next
        // allocation unless told to give them back.
        malloc_trim(0);
    }
    font = SongFont {};
    font.path = wantedFont_[p];
    if (font.path.empty())
        return;
    try {
        const Busy loading { pinning_ };
        font.id = loadSongFontFile(font.path, font.file);
    } catch (const std::exception& e) {
        songFontFailure_ = std::string("The song's own SoundFont cannot be used (") + e.what()
            + "): the main SoundFont plays it.";
        return;
    }
    font.sfont = fluid_synth_get_sfont_by_id(synth_.get(), font.id);
    MutexLock fonts(fontMutex_);
    songFontId_[p] = font.id;
    songSfont_[p] = font.sfont;
}

void FluidSynthOutput::preload(int port, const std::vector<PresetUse>& presets)
{
    if (preloadHook_)
        preloadHook_();
    MutexLock guard(pinMutex_);
    wanted_.at(static_cast<std::size_t>(port)) = presets;
    // What the last song needed goes first, so the two songs' samples are not held at once.
    applyPins();
    syncSongFont(port);
    applyPins();
}

FluidSynthOutput::Choice FluidSynthOutput::choose(int port, PresetUse use) const
{
    MutexLock fonts(fontMutex_);
    const auto p = static_cast<std::size_t>(port);
    if (songSfont_[p] && fluid_sfont_get_preset(songSfont_[p], use.bank, use.program))
        return { songFontId_[p], use.bank, use.program };
    // The font before its id: whoever sees the font sees its id too.
    fluid_sfont_t* font = sfont_.load(std::memory_order_acquire);
    if (!font)
        return {};
    const auto [bank, program] = resolve(font, use);
    return { font_.load(std::memory_order_acquire), bank, program };
}

std::string FluidSynthOutput::presetName(int port, const PresetUse& use) const
{
    const Choice choice = choose(port, use);
    if (choice.bank != use.bank || choice.program != use.program)
        return {};
    MutexLock fonts(fontMutex_);
    fluid_sfont_t* font = choice.font == font_ ? sfont_.load()
        : choice.font == songFontId_.at(static_cast<std::size_t>(port))
        ? songSfont_[static_cast<std::size_t>(port)]
        : nullptr;
    fluid_preset_t* preset = font ? fluid_sfont_get_preset(font, choice.bank, choice.program) : nullptr;
    const char* name = preset ? fluid_preset_get_name(preset) : nullptr;
    return name ? name : "";
}

void FluidSynthOutput::applyPins()
{
    if (font_ < 0)
        return;
    std::set<Choice> want;
    for (std::size_t port = 0; port < wanted_.size(); ++port) {
        for (PresetUse use : wanted_[port])
            want.insert(choose(int(port), use));
    }
    const Busy pinning { pinning_ };
    if (pinHook_)
        pinHook_();
    // What the last song needed goes first, so the two songs' samples are not held at once.
    for (auto it = pinned_.begin(); it != pinned_.end();) {
        if (want.contains(*it)) {
            ++it;
        } else {
            fluid_synth_unpin_preset(synth_.get(), it->font, it->bank, it->program);
            it = pinned_.erase(it);
        }
    }
    for (const Choice& choice : want) {
        if (choice.font >= 0 && !pinned_.contains(choice)
            && fluid_synth_pin_preset(synth_.get(), choice.font, choice.bank, choice.program) == FLUID_OK)
            pinned_.insert(choice);
    }
}

std::set<std::pair<int, int>> FluidSynthOutput::pinnedPresets() const
{
    MutexLock guard(pinMutex_);
    std::set<std::pair<int, int>> presets;
    for (const Choice& choice : pinned_)
        presets.insert({ choice.bank, choice.program });
    return presets;
}

std::set<std::pair<int, int>> FluidSynthOutput::selectedPresets() const
{
    std::set<std::pair<int, int>> selected;
    for (int channel = 0; channel < 16 * kPorts; ++channel) {
        if (fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_.get(), channel))
            selected.insert({ fluid_preset_get_banknum(preset), fluid_preset_get_num(preset) });
    }
    return selected;
}

void FluidSynthOutput::repend(int channel, int program)
{
    const auto c = static_cast<std::size_t>(channel);
    program_[c] = static_cast<std::uint8_t>(program);
    pendingUse_[c] = modules_[c / 16].presetFor(channel % 16, program);
    pending_[c] = true;
}

void FluidSynthOutput::selectPendingPreset(int channel)
{
    const auto c = static_cast<std::size_t>(channel);
    const Choice choice = choose(channel / 16, pendingUse_[c]);
    if (choice.font < 0)
        return;
    fluid_synth_t* s = synth_.get();
    // FluidSynth's own idea of a drum channel decides little more than its bank select, which the
    // port's module reads instead; it is kept in step all the same.
    fluid_synth_set_channel_type(s, channel, pendingUse_[c].drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    fluid_synth_program_select(s, channel, choice.font, choice.bank, choice.program);
    pending_[c] = false;
}

void FluidSynthOutput::setUpPort(std::int64_t, int port, const PortSetup& setup)
{
    modules_.at(static_cast<std::size_t>(port)).setUp(setup);
    // Every channel reads its program again under the port's system and drum parts; the old
    // presets are let go, so a channel the song never plays holds none.
    for (int channel = port * 16; channel < port * 16 + 16; ++channel) {
        repend(channel, program_[static_cast<std::size_t>(channel)]);
        fluid_synth_unset_program(synth_.get(), channel);
    }
}

void FluidSynthOutput::send(std::int64_t, int port, Message m)
{
    fluid_synth_t* s = synth_.get();
    const int ch = port * 16 + (m.status & 0x0F);
    switch (m.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(s, ch, m.data1);
        break;
    case 0x90:
        if (m.data2 == 0) {
            fluid_synth_noteoff(s, ch, m.data1);
        } else if (!muted_) {
            if (pending_[static_cast<std::size_t>(ch)])
                selectPendingPreset(ch);
            fluid_synth_noteon(s, ch, m.data1, m.data2);
        }
        break;
    case 0xA0:
        fluid_synth_key_pressure(s, ch, m.data1, m.data2);
        break;
    case 0xB0:
        modules_[static_cast<std::size_t>(port)].control(m.status & 0x0F, m.data1, m.data2);
        fluid_synth_cc(s, ch, m.data1, m.data2);
        break;
    case 0xC0:
        repend(ch, m.data1);
        // The channel lets go of its old preset now, not at its next note: a channel the next song
        // never plays would otherwise hold the last song's samples for as long as the program runs.
        // Notes still sounding keep their samples until they end.
        fluid_synth_unset_program(s, ch);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(s, ch, m.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(s, ch, m.data1 | m.data2 << 7);
        break;
    default:
        break;
    }
}

void FluidSynthOutput::sysex(std::int64_t, int port, std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    fluid_synth_t* s = synth_.get();
    SoundModule& module = modules_.at(static_cast<std::size_t>(port));
    const SystemMessage message = module.sysex(data);
    if (message.kind == SystemMessage::Kind::DrumPart) {
        // Ours to play, on this port's channel (FluidSynth would take it for its first 16 channels
        // only, and for GS alone): the channel starts over on the first kit or instrument.
        if (module.system() == message.system) {
            const int channel = port * 16 + message.channel;
            repend(channel, 0);
            fluid_synth_unset_program(s, channel);
        }
        return;
    }
    std::array<fluid_preset_t*, 16 * kPorts> before;
    for (int channel = 0; channel < 16 * kPorts; ++channel)
        before[static_cast<std::size_t>(channel)] = fluid_synth_get_channel_preset(s, channel);
    fluid_synth_sysex(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), nullptr,
        nullptr, nullptr, 0);
    // A reset FluidSynth takes itself (General MIDI's) resets every channel of the synthesizer and
    // selects the power-on preset on each, giving drums back to its own tenth channel only: every
    // port's channels go back to their power-on presets as their modules read them (drums on each
    // port's tenth channel), selected at their next notes.
    bool reset = message.kind == SystemMessage::Kind::Reset;
    for (int channel = 0; channel < 16 * kPorts && !reset; ++channel)
        reset = fluid_synth_get_channel_preset(s, channel) != before[static_cast<std::size_t>(channel)];
    if (!reset)
        return;
    for (int channel = 0; channel < 16 * kPorts; ++channel) {
        if (fluid_synth_get_channel_preset(s, channel) != before[static_cast<std::size_t>(channel)]
            || channel / 16 == port) {
            repend(channel, 0);
            fluid_synth_unset_program(s, channel);
        }
    }
    for (int p = 1; p < kPorts; ++p)
        makeDrumChannel(s, p * 16 + 9);
}

void FluidSynthOutput::render(float* left, float* right, int frames)
{
    if (muted_) {
        if (left)
            std::fill(left, left + frames, 0.0f);
        if (right)
            std::fill(right, right + frames, 0.0f);
        return;
    }
    if (left && right) {
        fluid_synth_write_float(synth_.get(), frames, left, 0, 1, right, 0, 1);
        return;
    }
    float scratchLeft[kBlockFrames], scratchRight[kBlockFrames];
    for (int done = 0; done < frames; done += kBlockFrames) {
        const int n = std::min(kBlockFrames, frames - done);
        fluid_synth_write_float(synth_.get(), n, left ? left + done : scratchLeft, 0, 1,
            right ? right + done : scratchRight, 0, 1);
    }
    blocks_.fetch_add(1, std::memory_order_relaxed);
}

void FluidSynthOutput::mute()
{
    muted_ = true;
    fluid_synth_all_sounds_off(synth_.get(), -1);
}

void FluidSynthOutput::unmute()
{
    muted_ = false;
}

void FluidSynthOutput::setVolume(double fraction)
{
    MutexLock sound(soundMutex_);
    volume_ = std::clamp(fraction, 0.0, 1.0);
    if (!(deferred_ = loading_))
        fluid_synth_set_gain(synth_.get(), static_cast<float>(loudness_ * volume_));
}

void FluidSynthOutput::setLoudness(double gain)
{
    MutexLock sound(soundMutex_);
    loudness_ = std::max(0.0, gain);
    if (!(deferred_ = loading_))
        fluid_synth_set_gain(synth_.get(), static_cast<float>(loudness_ * volume_));
}

void FluidSynthOutput::setEffects(bool reverb, bool chorus)
{
    MutexLock sound(soundMutex_);
    reverb_ = reverb;
    chorus_ = chorus;
    if (!(deferred_ = loading_))
        applySound();
}

void FluidSynthOutput::applySound()
{
    fluid_synth_set_gain(synth_.get(), static_cast<float>(loudness_ * volume_));
    // -1: every effects group.
    fluid_synth_reverb_on(synth_.get(), -1, reverb_ ? 1 : 0);
    fluid_synth_chorus_on(synth_.get(), -1, chorus_ ? 1 : 0);
}

int FluidSynthOutput::activeVoices() const
{
    return fluid_synth_get_active_voice_count(synth_.get());
}

} // namespace seq
