/*
 * Keeps each channel's bank selects and drum flag, and turns them with a program number into the
 * preset to ask for. Controllers and system messages change that state, while presetFor only reads
 * it, so they must be taken in song order before the program change they affect.
 */
#include "sequencer/SoundModule.h"

namespace seq {

namespace {

    constexpr std::uint16_t kTenthChannel = 1u << 9;
    constexpr int kDrumBank = 128;
    // XG's drum banks are 126 (effect kits) and 127; FluidSynth's XG style takes 120 and up, as
    // several keyboards keep their drums there.
    constexpr int kXgDrumsFrom = 120;
    constexpr int kGm2Drums = 120, kGm2Melodic = 121;

    std::uint16_t bit(int channel)
    {
        return std::uint16_t(1u << channel);
    }

} // namespace

void SoundModule::reset(MidiSystem system)
{
    system_ = system;
    drums_ = kTenthChannel;
    msb_.fill(0);
    lsb_.fill(0);
}

void SoundModule::setUp(const PortSetup& setup)
{
    followsSong_ = setup.followsSong;
    if (!setup.system)
        return;
    reset(*setup.system);
    // Comes after the reset, which puts the drums back on the tenth channel alone.
    drums_ = setup.drums;
}

void SoundModule::control(int channel, int number, int value)
{
    const auto c = static_cast<std::size_t>(channel);
    if (number == 32) {
        lsb_[c] = static_cast<std::uint8_t>(value);
        return;
    }
    if (number != 0)
        return;
    msb_[c] = static_cast<std::uint8_t>(value);
    // Under XG an MSB of 127 makes a drum channel and 0 an instrument one; under GM2 only 120
    // makes drums. Other systems keep the channel's kind.
    const bool drums = system_ == MidiSystem::Xg ? value >= kXgDrumsFrom
        : system_ == MidiSystem::Gm2             ? value == kGm2Drums
                                                 : this->drums(channel);
    drums_ = drums ? std::uint16_t(drums_ | bit(channel)) : std::uint16_t(drums_ & ~bit(channel));
}

SystemMessage SoundModule::sysex(std::span<const std::uint8_t> data)
{
    const SystemMessage m = readSystemMessage(data);
    take(m);
    return m;
}

void SoundModule::take(const SystemMessage& m)
{
    if (m.kind == SystemMessage::Kind::Reset)
        reset(followsSong_ ? m.system : system_);
    else if (m.kind == SystemMessage::Kind::DrumPart && m.system == system_)
        drums_ = m.drums ? std::uint16_t(drums_ | bit(m.channel)) : std::uint16_t(drums_ & ~bit(m.channel));
}

PresetUse SoundModule::presetFor(int channel, int program) const
{
    if (drums(channel))
        return { true, kDrumBank, program };
    const auto c = static_cast<std::size_t>(channel);
    switch (system_) {
    case MidiSystem::GeneralMidi:
        return { false, 0, program };
    case MidiSystem::Gm2:
        // An LSB of 3 gives bank 3 after MSB 121, but bank 0 after another MSB.
        return { false, msb_[c] == kGm2Melodic ? lsb_[c] : 0, program };
    case MidiSystem::Xg:
        return { false, lsb_[c], program };
    case MidiSystem::Untold:
    case MidiSystem::Gs:
        break;
    }
    return { false, msb_[c], program };
}

} // namespace seq
