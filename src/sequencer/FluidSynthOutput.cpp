#include "sequencer/FluidSynthOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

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

    bool isDrumChannel(int channel)
    {
        return channel % 16 == 9;
    }

    void makeDrumChannel(fluid_synth_t* synth, int channel)
    {
        fluid_synth_set_channel_type(synth, channel, CHANNEL_TYPE_DRUM);
        fluid_synth_bank_select(synth, channel, kDrumBank);
    }

    int bankOf(fluid_synth_t* synth, int channel)
    {
        int font = 0, bank = 0, program = 0;
        fluid_synth_get_program(synth, channel, &font, &bank, &program);
        return bank;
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
    for (int channel = 0; channel < 16 * kPorts; ++channel) {
        pendingProgram_[static_cast<std::size_t>(channel)] = 0;
        pendingBank_[static_cast<std::size_t>(channel)] = isDrumChannel(channel) ? kDrumBank : 0;
    }
}

FluidSynthOutput::~FluidSynthOutput() = default;

void FluidSynthOutput::loadSoundFont(const std::string& path)
{
    // Opened without waiting for a writer, so that a FIFO named as the SoundFont fails here instead
    // of holding FluidSynth's lock for ever; FluidSynth then opens this very file through /proc (and
    // again for each sample it loads), so a file swapped in after the check is never read.
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0)
        throw std::runtime_error(path + ": cannot open the SoundFont: " + std::strerror(errno));
    std::unique_ptr<int, FileCloser> file(new int(raw));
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
    // The id first: whoever sees the font sees its id too.
    font_.store(id, std::memory_order_release);
    sfont_.store(fluid_synth_get_sfont_by_id(synth_.get(), id), std::memory_order_release);
    fontFiles_.push_back(std::move(file));
    MutexLock guard(pinMutex_);
    applyPins();
}

void FluidSynthOutput::preload(int port, const std::vector<PresetUse>& presets)
{
    if (preloadHook_)
        preloadHook_();
    MutexLock guard(pinMutex_);
    wanted_.at(static_cast<std::size_t>(port)) = presets;
    applyPins();
}

void FluidSynthOutput::applyPins()
{
    const int id = font_;
    fluid_sfont_t* font = id >= 0 ? fluid_synth_get_sfont_by_id(synth_.get(), id) : nullptr;
    if (!font)
        return;
    std::set<std::pair<int, int>> want;
    for (const auto& presets : wanted_) {
        for (PresetUse use : presets)
            want.insert(resolve(font, use));
    }
    struct Pinning {
        std::atomic<int>& count;
        explicit Pinning(std::atomic<int>& c)
            : count(c)
        {
            ++count;
        }
        ~Pinning() { --count; }
    } pinning { pinning_ };
    if (pinHook_)
        pinHook_();
    // What the last song needed goes first, so the two songs' samples are not held at once.
    for (auto it = pinned_.begin(); it != pinned_.end();) {
        if (want.contains(*it)) {
            ++it;
        } else {
            fluid_synth_unpin_preset(synth_.get(), id, it->first, it->second);
            it = pinned_.erase(it);
        }
    }
    for (const auto& [bank, program] : want) {
        if (!pinned_.contains({ bank, program })
            && fluid_synth_pin_preset(synth_.get(), id, bank, program) == FLUID_OK)
            pinned_.insert({ bank, program });
    }
}

std::set<std::pair<int, int>> FluidSynthOutput::pinnedPresets() const
{
    MutexLock guard(pinMutex_);
    return pinned_;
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

void FluidSynthOutput::selectPendingPreset(int channel)
{
    const auto c = static_cast<std::size_t>(channel);
    fluid_sfont_t* font = sfont_.load(std::memory_order_acquire);
    if (!font)
        return;
    const int id = font_.load(std::memory_order_acquire);
    fluid_synth_t* s = synth_.get();
    const auto [bank, program]
        = resolve(font, { isDrumChannel(channel), pendingBank_[c], pendingProgram_[c] });
    // The bank select the song sent since stays for its later program changes.
    const int bankNow = bankOf(s, channel);
    fluid_synth_program_select(s, channel, id, bank, program);
    fluid_synth_bank_select(s, channel, bankNow);
    pendingProgram_[c] = -1;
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
            if (pendingProgram_[static_cast<std::size_t>(ch)] >= 0)
                selectPendingPreset(ch);
            fluid_synth_noteon(s, ch, m.data1, m.data2);
        }
        break;
    case 0xA0:
        fluid_synth_key_pressure(s, ch, m.data1, m.data2);
        break;
    case 0xB0:
        fluid_synth_cc(s, ch, m.data1, m.data2);
        break;
    case 0xC0:
        pendingBank_[static_cast<std::size_t>(ch)] = bankOf(s, ch);
        pendingProgram_[static_cast<std::size_t>(ch)] = m.data1;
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

void FluidSynthOutput::sysex(std::int64_t, int, std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    fluid_synth_t* s = synth_.get();
    bool drums[kPorts] {};
    for (int port = 1; port < kPorts; ++port)
        drums[port] = bankOf(s, port * 16 + 9) == kDrumBank;
    std::array<fluid_preset_t*, 16 * kPorts> before;
    for (int channel = 0; channel < 16 * kPorts; ++channel)
        before[static_cast<std::size_t>(channel)] = fluid_synth_get_channel_preset(s, channel);
    fluid_synth_sysex(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), nullptr,
        nullptr, nullptr, 0);
    // A GM, GS or XG reset, which many songs start with, resets every channel of the synthesizer and
    // gives drums back to its own tenth channel only: the other ports would play their drums on a piano.
    for (int port = 1; port < kPorts; ++port) {
        const int channel = port * 16 + 9;
        if (drums[port] && bankOf(s, channel) != kDrumBank) {
            makeDrumChannel(s, channel);
            fluid_synth_program_change(s, channel, 0);
            pendingProgram_[static_cast<std::size_t>(channel)] = -1;
        }
    }
    // A reset selects the power-on preset on every channel itself, over any program change pending.
    bool reset = false;
    for (int channel = 0; channel < 16 * kPorts; ++channel)
        reset = reset
            || fluid_synth_get_channel_preset(s, channel) != before[static_cast<std::size_t>(channel)];
    if (reset)
        pendingProgram_.fill(-1);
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
