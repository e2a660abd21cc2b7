/*
 * Keeps a model of what 16 MIDI channels have been told and turns it back into messages. apply
 * folds messages into the model; restore writes it out after a controller reset, while
 * changesSince writes only the differences between two models. Both send bank before program and
 * parameter number before data, since a receiver acts on those in order. -1 marks a value never
 * set, which keeps untouched values out of the output. SoundingNotes separately tracks keys and
 * pedals as plain flags.
 */
#include "sequencer/ChannelState.h"

namespace seq {

namespace {

    constexpr int kNoteOff = 0x80, kNoteOn = 0x90, kControl = 0xB0, kProgram = 0xC0, kPressure = 0xD0,
                  kBend = 0xE0;
    constexpr int kBankMsb = 0, kBankLsb = 32, kDataMsb = 6, kDataLsb = 38, kSustain = 64, kSostenuto = 66,
                  kNrpnLsb = 98, kNrpnMsb = 99, kRpnLsb = 100, kRpnMsb = 101, kResetAll = 121;
    // Bit 14 lies just above the two 7-bit halves of a parameter number, so registered and
    // non-registered parameters of equal number get different keys: registered 1 is 1,
    // non-registered 1 is 16385.
    constexpr std::uint32_t kNrpnFlag = 1u << 14;

    // Controllers restored one by one; bank and parameter numbers and data go in their own order, and
    // 120-127 are channel-mode messages, not state.
    bool isPlainController(int c)
    {
        return c != kBankMsb && c != kBankLsb && c != kDataMsb && c != kDataLsb && !(c >= 96 && c <= 101)
            && c < 120;
    }

    // The values a General MIDI synthesizer starts with (FluidSynth's own after a reset).
    int defaultController(int c)
    {
        switch (c) {
        case 7:
            return 100;
        case 8:
        case 10:
            return 64;
        case 11:
        case 43:
            return 127;
        default:
            return c >= 70 && c <= 79 ? 64 : 0;
        }
    }

    // Values hold the coarse byte in the upper seven bits: 2 << 7 is 256, and the centre 64 << 7
    // is 8192. Non-registered keys carry bit 14 and so reach the default of 0.
    std::uint16_t defaultParam(std::uint32_t key)
    {
        switch (key) {
        case 0:
            return 2 << 7; // pitch bend range: two semitones
        case 1: // fine tuning: centre
        case 2:
            return 64 << 7; // coarse tuning: centre
        default:
            return 0;
        }
    }

    Message msg(int status, int channel, int d1, int d2 = 0)
    {
        return { static_cast<std::uint8_t>(status | channel), static_cast<std::uint8_t>(d1),
            static_cast<std::uint8_t>(d2) };
    }

} // namespace

void ChannelState::apply(Message m)
{
    Channel& ch = channels_[m.status & 0x0F];
    switch (m.status & 0xF0) {
    case kControl: {
        const int c = m.data1 & 0x7F;
        ch.cc[c] = static_cast<std::int8_t>(m.data2 & 0x7F);
        if (c == kRpnMsb || c == kRpnLsb)
            ch.nrpnSelected = false;
        else if (c == kNrpnMsb || c == kNrpnLsb)
            ch.nrpnSelected = true;
        else if (c == kDataMsb || c == kDataLsb) {
            const int msb = ch.cc[ch.nrpnSelected ? kNrpnMsb : kRpnMsb];
            const int lsb = ch.cc[ch.nrpnSelected ? kNrpnLsb : kRpnLsb];
            if (msb < 0 || lsb < 0 || (msb == 127 && lsb == 127))
                break; // no parameter selected: data entry means nothing
            const std::uint32_t key = (ch.nrpnSelected ? kNrpnFlag : 0) | std::uint32_t(msb << 7 | lsb);
            // A first entry starts from the default, so a lone fine byte keeps the default coarse
            // one: fine 50 on parameter 0 gives 256 | 50 = 306. A coarse byte clears the fine one,
            // so the fine byte has to follow it.
            auto [it, fresh] = ch.params.try_emplace(key, defaultParam(key));
            it->second = c == kDataMsb ? std::uint16_t(m.data2 << 7)
                                       : std::uint16_t((it->second & 0x3F80) | m.data2);
        } else if (c == kResetAll) {
            // The reset touches only these values; volume, pan, bank, program and the stored
            // parameters stay as they were. Setting both selector pairs to 127 deselects, so later
            // data entries are ignored.
            ch.cc[1] = 0;
            ch.cc[11] = 127;
            for (int pedal = 64; pedal <= 69; ++pedal)
                ch.cc[pedal] = 0;
            for (int select = kNrpnLsb; select <= kRpnMsb; ++select)
                ch.cc[select] = 127;
            ch.bend = 8192;
            ch.pressure = 0;
        }
        break;
    }
    case kProgram:
        ch.program = m.data1 & 0x7F;
        break;
    case kPressure:
        ch.pressure = m.data1 & 0x7F;
        break;
    case kBend:
        ch.bend = (m.data1 & 0x7F) | (m.data2 & 0x7F) << 7;
        break;
    default:
        break;
    }
}

void ChannelState::restore(const ChannelState& touched, std::vector<Message>& out) const
{
    for (int c = 0; c < 16; ++c)
        restoreChannel(c, touched.channels_[c], out);
}

void ChannelState::restoreChannel(int c, const Channel& touched, std::vector<Message>& out) const
{
    const Channel& ch = channels_[c];
    // Picks what to send: this state's own value, else the default if touched holds one, else -1
    // for nothing. Controller 7 set only in touched therefore goes out as 100.
    auto value = [&](int mine, int seen, int fallback) {
        return mine >= 0 ? mine : seen >= 0 ? fallback : -1;
    };

    // The reset goes first, because it would undo the controllers, bend and pressure sent below.
    out.push_back(msg(kControl, c, kResetAll));
    for (int cc : { kBankMsb, kBankLsb }) {
        if (int v = value(ch.cc[cc], touched.cc[cc], 0); v >= 0)
            out.push_back(msg(kControl, c, cc, v));
    }
    if (int v = value(ch.program, touched.program, 0); v >= 0)
        out.push_back(msg(kProgram, c, v));
    for (int cc = 0; cc < 120; ++cc) {
        if (!isPlainController(cc))
            continue;
        if (int v = value(ch.cc[cc], touched.cc[cc], defaultController(cc)); v >= 0)
            out.push_back(msg(kControl, c, cc, v));
    }
    for (const auto& [key, v] : ch.params)
        sendParam(c, key, v, out);
    // Parameters known only to touched go back to their defaults; those in both were sent above
    // with this state's value.
    for (const auto& [key, v] : touched.params) {
        if (!ch.params.contains(key))
            sendParam(c, key, defaultParam(key), out);
    }
    if (!ch.params.empty() || !touched.params.empty())
        sendSelection(c, ch, out);
    if (int v = value(ch.bend, touched.bend, 8192); v >= 0)
        out.push_back(msg(kBend, c, v & 0x7F, v >> 7));
    if (int v = value(ch.pressure, touched.pressure, 0); v >= 0)
        out.push_back(msg(kPressure, c, v));
}

void ChannelState::changesSince(const ChannelState& before, int c, std::vector<Message>& out) const
{
    const Channel& now = channels_[c];
    const Channel& was = before.channels_[c];
    // A value unset now counts as unchanged, so nothing is sent for it even if before held one.
    auto changed = [](int mine, int old) { return mine >= 0 && mine != old; };

    bool bankChanged = false;
    for (int cc : { kBankMsb, kBankLsb }) {
        if (changed(now.cc[cc], was.cc[cc])) {
            out.push_back(msg(kControl, c, cc, now.cc[cc]));
            bankChanged = true;
        }
    }
    // A bank select takes effect only with the program change after it, even one to the same number.
    if (changed(now.program, was.program) || (bankChanged && now.program >= 0))
        out.push_back(msg(kProgram, c, now.program));
    for (int cc = 0; cc < 120; ++cc) {
        if (isPlainController(cc) && changed(now.cc[cc], was.cc[cc]))
            out.push_back(msg(kControl, c, cc, now.cc[cc]));
    }
    bool paramsSent = false;
    for (const auto& [key, v] : now.params) {
        auto it = was.params.find(key);
        if (it == was.params.end() || it->second != v) {
            sendParam(c, key, v, out);
            paramsSent = true;
        }
    }
    bool selectionChanged = now.nrpnSelected != was.nrpnSelected;
    for (int cc = kNrpnLsb; cc <= kRpnMsb; ++cc)
        selectionChanged = selectionChanged || changed(now.cc[cc], was.cc[cc]);
    // Parameters sent above leave the receiver selecting the last of them, so the selection is
    // repeated even when it did not itself change.
    if (paramsSent || selectionChanged)
        sendSelection(c, now, out);
    if (changed(now.bend, was.bend))
        out.push_back(msg(kBend, c, now.bend & 0x7F, now.bend >> 7));
    if (changed(now.pressure, was.pressure))
        out.push_back(msg(kPressure, c, now.pressure));
}

void ChannelState::learn(const ChannelState& other)
{
    for (int c = 0; c < 16; ++c) {
        Channel& mine = channels_[c];
        const Channel& theirs = other.channels_[c];
        for (int cc = 0; cc < 128; ++cc) {
            if (mine.cc[cc] < 0)
                mine.cc[cc] = theirs.cc[cc];
        }
        if (mine.program < 0)
            mine.program = theirs.program;
        if (mine.bend < 0)
            mine.bend = theirs.bend;
        if (mine.pressure < 0)
            mine.pressure = theirs.pressure;
        // try_emplace leaves an existing key alone, so this state's own value wins here as in the
        // checks above.
        for (const auto& [key, v] : theirs.params)
            mine.params.try_emplace(key, v);
    }
}

void ChannelState::sendParam(int c, std::uint32_t key, std::uint16_t v, std::vector<Message>& out)
{
    const bool nrpn = key & kNrpnFlag;
    out.push_back(msg(kControl, c, nrpn ? kNrpnMsb : kRpnMsb, (key >> 7) & 0x7F));
    out.push_back(msg(kControl, c, nrpn ? kNrpnLsb : kRpnLsb, key & 0x7F));
    // Coarse goes before fine, because a coarse byte zeroes the fine one in apply. Key 0 with
    // value 256 sends 101=0, 100=0, 6=2, 38=0.
    out.push_back(msg(kControl, c, kDataMsb, v >> 7));
    out.push_back(msg(kControl, c, kDataLsb, v & 0x7F));
}

void ChannelState::sendSelection(int c, const Channel& ch, std::vector<Message>& out)
{
    // Leave the selection as the file left it, or deselected, so stray data entries change nothing.
    const bool nrpn = ch.nrpnSelected;
    // A half never set goes out as 127; with both unset that is 127/127, which apply treats as no
    // parameter selected.
    const int msb = ch.cc[nrpn ? kNrpnMsb : kRpnMsb], lsb = ch.cc[nrpn ? kNrpnLsb : kRpnLsb];
    out.push_back(msg(kControl, c, nrpn ? kNrpnMsb : kRpnMsb, msb >= 0 ? msb : 127));
    out.push_back(msg(kControl, c, nrpn ? kNrpnLsb : kRpnLsb, lsb >= 0 ? lsb : 127));
}

void SoundingNotes::apply(Message m)
{
    const int c = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case kNoteOn:
        // A flag, not a count: one note-off clears a key however many times it was struck.
        // Velocity 0 clears it as well.
        keys_[c][m.data1 & 0x7F] = m.data2 != 0;
        break;
    case kNoteOff:
        keys_[c][m.data1 & 0x7F] = false;
        break;
    case kControl:
        if (m.data1 == kSustain)
            sustain_[c] = m.data2 >= 64;
        else if (m.data1 == kSostenuto)
            sostenuto_[c] = m.data2 >= 64;
        else if (m.data1 == kResetAll)
            sustain_[c] = sostenuto_[c] = false;
        else if (m.data1 == 120 || m.data1 == 123)
            keys_[c].fill(false);
        break;
    default:
        break;
    }
}

bool SoundingNotes::any() const
{
    // A held pedal counts with no key down, since released notes may still ring under it. When
    // this is false, silence sends nothing.
    for (int c = 0; c < 16; ++c) {
        if (sustain_[c] || sostenuto_[c])
            return true;
        for (bool k : keys_[c])
            if (k)
                return true;
    }
    return false;
}

} // namespace seq
