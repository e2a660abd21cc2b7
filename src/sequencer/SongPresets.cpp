#include "sequencer/SongPresets.h"

#include "sequencer/SoundModule.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <array>

namespace seq {

namespace {

    constexpr int kDrumBank = 128;

    void add(std::vector<PresetUse>& uses, PresetUse use)
    {
        if (std::find(uses.begin(), uses.end(), use) == uses.end())
            uses.push_back(use);
    }

} // namespace

std::vector<PresetUse> presetsOf(const smf::MidiFile& song)
{
    return presetsOf(song, PortSetup { MidiSystem::Untold });
}

std::vector<PresetUse> presetsOf(const smf::MidiFile& song, const PortSetup& setup)
{
    std::vector<PresetUse> uses;
    SoundModule module(setup.system.value_or(MidiSystem::Untold));
    module.setUp(setup);
    // What the channel's next note plays: its power-on preset, then its last program change. A
    // program change no note follows loads nothing.
    std::array<PresetUse, 16> next;
    std::array<bool, 16> pending;
    auto powerOn = [&](int c) {
        next[c] = module.presetFor(c, 0);
        pending[c] = true;
    };
    for (int c = 0; c < 16; ++c)
        powerOn(c);
    for (const smf::Event& e : song.events) {
        if (e.status == 0xF0) {
            const SystemMessage m = module.sysex(song.payloadOf(e));
            if (m.kind == SystemMessage::Kind::DrumPart) {
                // The channel starts over on the first kit or instrument of its new kind.
                powerOn(m.channel);
                continue;
            }
            // A reset selects the power-on presets on every channel at once.
            add(uses, { false, 0, 0 });
            add(uses, { true, kDrumBank, 0 });
            if (m.kind == SystemMessage::Kind::Reset) {
                for (int c = 0; c < 16; ++c)
                    powerOn(c);
            }
            continue;
        }
        if (!e.isChannel())
            continue;
        const int c = e.channel();
        switch (e.type()) {
        case 0xB0:
            module.control(c, e.data1, e.data2);
            break;
        case 0xC0:
            next[c] = module.presetFor(c, e.data1);
            pending[c] = true;
            break;
        case 0x90:
            if (e.data2 != 0 && pending[c]) {
                add(uses, next[c]);
                pending[c] = false;
            }
            break;
        default:
            break;
        }
    }
    return uses;
}

} // namespace seq
