#include "sequencer/FluidSynthOutput.h"

#include <mutex>
#include <stdexcept>

namespace seq {

namespace {

    // FluidSynth reports its failures on stderr; ours come back as exceptions and notices instead.
    void quietLog(int, const char*, void*) { }

    constexpr int kDrumBank = 128;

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

} // namespace

void FluidSynthOutput::SettingsDeleter::operator()(fluid_settings_t* s) const
{
    delete_fluid_settings(s);
}
void FluidSynthOutput::SynthDeleter::operator()(fluid_synth_t* s) const
{
    delete_fluid_synth(s);
}

FluidSynthOutput::FluidSynthOutput()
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
    synth_.reset(new_fluid_synth(settings_.get()));
    if (!synth_)
        throw std::runtime_error("FluidSynth: cannot create the synthesizer");
    // FluidSynth makes only channel 10 of the first block a drum channel; every port needs its own.
    for (int port = 1; port < kPorts; ++port)
        makeDrumChannel(synth_.get(), port * 16 + 9);
}

FluidSynthOutput::~FluidSynthOutput() = default;

void FluidSynthOutput::loadSoundFont(const std::string& path)
{
    if (fluid_synth_sfload(synth_.get(), path.c_str(), 1) == FLUID_FAILED)
        throw std::runtime_error(path + ": FluidSynth cannot load this SoundFont");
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
        if (m.data2 == 0)
            fluid_synth_noteoff(s, ch, m.data1);
        else
            fluid_synth_noteon(s, ch, m.data1, m.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(s, ch, m.data1, m.data2);
        break;
    case 0xB0:
        fluid_synth_cc(s, ch, m.data1, m.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(s, ch, m.data1);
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
    fluid_synth_sysex(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), nullptr,
        nullptr, nullptr, 0);
    // A GM, GS or XG reset, which many songs start with, resets every channel of the synthesizer and
    // gives drums back to its own tenth channel only: the other ports would play their drums on a piano.
    for (int port = 1; port < kPorts; ++port) {
        const int channel = port * 16 + 9;
        if (drums[port] && bankOf(s, channel) != kDrumBank) {
            makeDrumChannel(s, channel);
            fluid_synth_program_change(s, channel, 0);
        }
    }
}

void FluidSynthOutput::render(float* left, float* right, int frames)
{
    float scratchLeft[kBlockFrames], scratchRight[kBlockFrames];
    fluid_synth_write_float(
        synth_.get(), frames, left ? left : scratchLeft, 0, 1, right ? right : scratchRight, 0, 1);
}

int FluidSynthOutput::activeVoices() const
{
    return fluid_synth_get_active_voice_count(synth_.get());
}

} // namespace seq
