#include "sequencer/SongPresets.h"

#include "smf/MidiFile.h"

#include <algorithm>
#include <array>

namespace seq {

namespace {

    constexpr int kDrumChannel = 9;
    constexpr int kDrumBank = 128;

    void add(std::vector<PresetUse>& uses, PresetUse use)
    {
        if (std::find(uses.begin(), uses.end(), use) == uses.end())
            uses.push_back(use);
    }

} // namespace

std::vector<PresetUse> presetsOf(const smf::MidiFile& song)
{
    std::vector<PresetUse> uses;
    std::array<int, 16> bank {};
    // What the channel's next note plays: its power-on preset, then its last program change. A
    // program change no note follows loads nothing.
    std::array<PresetUse, 16> next;
    std::array<bool, 16> pending;
    for (int c = 0; c < 16; ++c) {
        next[c] = c == kDrumChannel ? PresetUse { true, kDrumBank, 0 } : PresetUse {};
        pending[c] = true;
    }
    for (const smf::Event& e : song.events) {
        if (e.status == 0xF0) {
            // A reset selects the power-on presets on every channel at once.
            add(uses, { false, 0, 0 });
            add(uses, { true, kDrumBank, 0 });
            continue;
        }
        if (!e.isChannel())
            continue;
        const int c = e.channel();
        const bool drums = c == kDrumChannel;
        switch (e.type()) {
        case 0xB0:
            if (e.data1 == 0)
                bank[c] = e.data2;
            break;
        case 0xC0:
            next[c] = { drums, drums ? kDrumBank : bank[c], e.data1 };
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
