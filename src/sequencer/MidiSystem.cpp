#include "sequencer/MidiSystem.h"

#include "smf/MidiFile.h"

#include <array>

namespace seq {

namespace {

    constexpr std::uint8_t kUniversalNonRealTime = 0x7E, kRoland = 0x41, kYamaha = 0x43;

    // Roland's DT1: address and data bytes and the checksum that brings their sum to a multiple of 128.
    bool rolandChecksumHolds(std::span<const std::uint8_t> addressAndData, std::uint8_t checksum)
    {
        unsigned sum = checksum;
        for (const std::uint8_t b : addressAndData)
            sum += b;
        return sum % 128 == 0;
    }

    SystemMessage reset(MidiSystem system)
    {
        return { SystemMessage::Kind::Reset, system, 0, false };
    }

    SystemMessage drumPart(MidiSystem system, int channel, bool drums)
    {
        return { SystemMessage::Kind::DrumPart, system, channel, drums };
    }

    // 41 dev 42 12 a1 a2 a3 data... sum: one parameter (one data byte) is all we read.
    SystemMessage readRoland(std::span<const std::uint8_t> d)
    {
        if (d.size() != 9 || d[2] != 0x42 || d[3] != 0x12 || !rolandChecksumHolds(d.subspan(4, 4), d[8]))
            return {};
        const unsigned address = unsigned(d[4]) << 16 | unsigned(d[5]) << 8 | d[6];
        const std::uint8_t value = d[7];
        // GS Reset (a 7F here leaves GS for General MIDI), and the SC-88's system mode set.
        if (address == 0x40007F)
            return value == 0x00 ? reset(MidiSystem::Gs)
                : value == 0x7F  ? reset(MidiSystem::GeneralMidi)
                                 : SystemMessage {};
        if (address == 0x00007F && value <= 0x01)
            return reset(MidiSystem::Gs);
        // Use for rhythm part: part 0 is the tenth channel, parts 1-9 the first nine, A-F themselves.
        if ((address & 0xFFF0FF) == 0x401015 && value <= 0x02) {
            const int part = (address >> 8) & 0x0F;
            const int channel = part == 0 ? 9 : part <= 9 ? part - 1 : part;
            return drumPart(MidiSystem::Gs, channel, value != 0);
        }
        return {};
    }

    // 43 1n 4C a1 a2 a3 data
    SystemMessage readYamaha(std::span<const std::uint8_t> d)
    {
        if (d.size() != 7 || (d[1] & 0xF0) != 0x10 || d[2] != 0x4C)
            return {};
        const unsigned address = unsigned(d[3]) << 16 | unsigned(d[4]) << 8 | d[5];
        // XG System On, and the reset of all parameters.
        if ((address == 0x00007E || address == 0x00007F) && d[6] == 0x00)
            return reset(MidiSystem::Xg);
        // Multi part: part mode (0 normal, 1 to 5 the drum setups); a part listens on its own channel.
        if ((address & 0xFF00FF) == 0x080007 && d[4] < 16 && d[6] <= 0x05)
            return drumPart(MidiSystem::Xg, d[4], d[6] != 0);
        return {};
    }

} // namespace

SystemMessage readSystemMessage(std::span<const std::uint8_t> data)
{
    if (!data.empty() && data.back() == 0xF7)
        data = data.first(data.size() - 1);
    if (data.size() < 4)
        return {};
    if (data[0] == kUniversalNonRealTime && data.size() == 4 && data[2] == 0x09) {
        if (data[3] == 0x01)
            return reset(MidiSystem::GeneralMidi);
        if (data[3] == 0x03)
            return reset(MidiSystem::Gm2);
        return {};
    }
    if (data[0] == kRoland)
        return readRoland(data);
    if (data[0] == kYamaha)
        return readYamaha(data);
    return {};
}

std::span<const std::uint8_t> resetMessage(MidiSystem system)
{
    // Static: an output sends them from its audio or dispatch thread, which must not allocate.
    static constexpr std::uint8_t gm[] = { 0x7E, 0x7F, 0x09, 0x01 };
    static constexpr std::uint8_t gm2[] = { 0x7E, 0x7F, 0x09, 0x03 };
    static constexpr std::uint8_t gs[] = { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41 };
    static constexpr std::uint8_t xg[] = { 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00 };
    switch (system) {
    case MidiSystem::Gm2:
        return gm2;
    case MidiSystem::Gs:
        return gs;
    case MidiSystem::Xg:
        return xg;
    case MidiSystem::Untold:
    case MidiSystem::GeneralMidi:
        break;
    }
    return gm;
}

std::optional<MidiSystem> declaredSystem(const smf::MidiFile& song)
{
    std::optional<MidiSystem> beforeNotes;
    bool noted = false;
    for (const smf::Event& e : song.events) {
        if (e.type() == 0x90 && e.data2 > 0) {
            if (beforeNotes)
                return beforeNotes;
            noted = true;
        } else if (e.status == 0xF0) {
            const SystemMessage m = readSystemMessage(song.payloadOf(e));
            if (m.kind != SystemMessage::Kind::Reset)
                continue;
            if (!noted)
                beforeNotes = m.system;
            else
                return m.system;
        }
    }
    return beforeNotes;
}

std::optional<MidiSystem> forcedSystem(ResetMode mode)
{
    switch (mode) {
    case ResetMode::GeneralMidi:
        return MidiSystem::GeneralMidi;
    case ResetMode::Gm2:
        return MidiSystem::Gm2;
    case ResetMode::Gs:
        return MidiSystem::Gs;
    case ResetMode::Xg:
        return MidiSystem::Xg;
    case ResetMode::FromSong:
    case ResetMode::None:
        break;
    }
    return std::nullopt;
}

namespace {

    constexpr std::array<std::pair<ResetMode, std::string_view>, 6> kModeNames { {
        { ResetMode::FromSong, "auto" },
        { ResetMode::GeneralMidi, "gm" },
        { ResetMode::Gm2, "gm2" },
        { ResetMode::Gs, "gs" },
        { ResetMode::Xg, "xg" },
        { ResetMode::None, "none" },
    } };

} // namespace

std::string_view resetModeName(ResetMode mode)
{
    for (const auto& [m, name] : kModeNames) {
        if (m == mode)
            return name;
    }
    return "auto";
}

std::optional<ResetMode> resetModeNamed(std::string_view name)
{
    for (const auto& [m, n] : kModeNames) {
        if (n == name)
            return m;
    }
    return std::nullopt;
}

} // namespace seq
