/*
 * Filters and rewrites note messages while remembering, per channel and song key, the pitch sent
 * and how many strikes still sound on it. Note-ons fill that record in shape; note-offs and key
 * pressure read it back, so a later change of settings cannot misdirect them. Held keys are
 * tracked separately, because silenced notes count as activity too.
 */
#include "sequencer/ChannelMixer.h"

namespace seq {

std::array<std::array<std::int8_t, 128>, 16> ChannelMixer::blank()
{
    std::array<std::array<std::int8_t, 128>, 16> keys;
    for (auto& channel : keys)
        channel.fill(kNone);
    return keys;
}

void ChannelMixer::release(int c, int k)
{
    // Only a key marked down lowers the count, so a stray or repeated note-off cannot wrap the
    // unsigned held below zero.
    if (down_[c][k]) {
        down_[c][k] = false;
        --activity_.held[c];
    }
}

bool ChannelMixer::shape(Message& m, const Settings& settings)
{
    const int c = m.status & 0x0F;
    const int type = m.status & 0xF0;
    const int k = m.data1 & 0x7F;
    if (type == 0x90 && m.data2 > 0) {
        ++activity_.struck[c];
        if (!down_[c][k]) {
            down_[c][k] = true;
            ++activity_.held[c];
        }
        if (settings.silenced & (1u << c))
            return false;
        const int to = c == kDrumChannel ? k : k + settings.transpose;
        if (to < 0 || to > 127)
            return false;
        // Every change of transposition ends what sounds, so a key still sounding sounds at `to`.
        sentKey_[c][k] = static_cast<std::int8_t>(to);
        if (strikes_[c][k] < 255)
            ++strikes_[c][k];
        m.data1 = static_cast<std::uint8_t>(to);
        return true;
    }
    // A note-on with velocity 0 falls through to here and ends the note. With transpose 3, key 60
    // sounded at 63, so its note-off leaves as 63.
    if (type == 0x80 || type == 0x90) {
        release(c, k);
        if (strikes_[c][k] == 0)
            return false;
        m.data1 = static_cast<std::uint8_t>(sentKey_[c][k]);
        if (--strikes_[c][k] == 0)
            sentKey_[c][k] = kNone;
        return true;
    }
    if (type == 0xA0) {
        if (strikes_[c][k] == 0)
            return false;
        m.data1 = static_cast<std::uint8_t>(sentKey_[c][k]);
        return true;
    }
    // All sound off, all notes off and the mode changes end the channel's notes in the synthesizer.
    if (type == 0xB0 && (m.data1 == 120 || m.data1 >= 123)) {
        for (int key = 0; key < 128; ++key) {
            release(c, key);
            strikes_[c][key] = 0;
            sentKey_[c][key] = kNone;
        }
    }
    return true;
}

void ChannelMixer::forget()
{
    sentKey_ = blank();
    for (auto& channel : strikes_)
        channel.fill(0);
    for (auto& channel : down_)
        channel.fill(false);
    activity_.held.fill(0);
}

} // namespace seq
