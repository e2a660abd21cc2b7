#include "sequencer/Song.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace seq {

namespace {

    // Events this close together reach the synthesizer in one block anyway.
    constexpr std::int64_t kBlockMicros = std::int64_t(kBlockFrames) * 1'000'000 / kSampleRate;

    Message messageOf(const smf::Event& e)
    {
        return { e.status, e.data1, e.data2 };
    }

    bool isNote(const smf::Event& e)
    {
        return e.type() == 0x80 || e.type() == 0x90;
    }

    // The pedals, the reset of controllers (which lifts them), all sound off, all notes off and the mode
    // changes act on the notes sounding right then, so they keep their place among the notes around them.
    bool actsOnSoundingNotes(const smf::Event& e)
    {
        return e.type() == 0xB0 && (e.data1 == 64 || e.data1 == 66 || e.data1 >= 120);
    }

} // namespace

// Reduces a dense cluster to what it leaves behind. Events that land in one block sound at once, so
// their order matters only where a message acts on the sounding notes (sysex, pedals, channel modes):
// the cluster is cut there into segments, each such message sent in its place. A segment becomes the
// changes of channel state it makes, then per key what its notes amount to: a release of a note from
// before, a strike with the last velocity, a release of that strike; a key struck a thousand times
// sounds once. Notes struck before a program change inside a segment take the new program.
class Song::Reducer {
public:
    explicit Reducer(std::vector<Item>& items)
        : items_(items)
    {
    }

    /// Takes event `index` of the cluster into the items, and into `state`.
    void take(std::size_t index, const smf::Event& e, ChannelState& state)
    {
        if (e.status == 0xF0 || e.status == 0xF7) {
            flush(state);
            items_.push_back({ { 0xF0, 0, 0 }, index });
        } else if (!e.isChannel()) {
            // Meta events carry nothing for the synthesizer.
        } else if (actsOnSoundingNotes(e)) {
            flush(state);
            items_.push_back({ messageOf(e), index });
            state.apply(messageOf(e));
        } else if (isNote(e)) {
            note(e);
        } else if (e.type() == 0xA0) {
            Key& k = key(e.channel(), e.data1);
            k.pressure = static_cast<std::int8_t>(e.data2 & 0x7F);
        } else {
            if (!dirty_) {
                before_ = state;
            }
            dirty_ |= std::uint16_t(1u << e.channel());
            state.apply(messageOf(e));
        }
    }

    /// Appends the items of what was taken since the last cut.
    void flush(const ChannelState& state)
    {
        for (int c = 0; c < 16; ++c) {
            if (dirty_ & (1u << c)) {
                scratch_.clear();
                state.changesSince(before_, c, scratch_);
                for (const Message& m : scratch_)
                    items_.push_back({ m, 0 });
            }
        }
        dirty_ = 0;
        for (const std::uint16_t at : used_) {
            Key& k = keys_[at];
            const auto c = static_cast<std::uint8_t>(at >> 7), n = static_cast<std::uint8_t>(at & 0x7F);
            if (k.releaseFirst)
                items_.push_back({ { std::uint8_t(0x80 | c), n, k.offVelocity }, 0 });
            if (k.strike)
                items_.push_back({ { std::uint8_t(0x90 | c), n, k.strike }, 0 });
            if (k.releaseLast)
                items_.push_back({ { std::uint8_t(0x80 | c), n, k.offVelocity }, 0 });
            if (k.pressure >= 0)
                items_.push_back({ { std::uint8_t(0xA0 | c), n, std::uint8_t(k.pressure) }, 0 });
            k = Key {};
        }
        used_.clear();
    }

private:
    struct Key {
        bool used = false;
        bool releaseFirst = false; ///< a note-off before any strike here: ends a note from before
        std::uint8_t strike = 0; ///< velocity of the last note-on, 0 for none
        bool releaseLast = false; ///< the last strike was released again
        std::uint8_t offVelocity = 0;
        std::int8_t pressure = -1; ///< the last polyphonic key pressure
    };

    Key& key(int channel, int note)
    {
        const auto at = static_cast<std::uint16_t>(channel << 7 | (note & 0x7F));
        Key& k = keys_[at];
        if (!k.used) {
            k.used = true;
            used_.push_back(at);
        }
        return k;
    }

    void note(const smf::Event& e)
    {
        Key& k = key(e.channel(), e.data1);
        if (e.type() == 0x90 && e.data2 > 0) {
            k.strike = e.data2 & 0x7F;
            k.releaseLast = false;
        } else {
            k.offVelocity = e.type() == 0x80 ? e.data2 & 0x7F : 64;
            (k.strike ? k.releaseLast : k.releaseFirst) = true;
        }
    }

    std::vector<Item>& items_;
    ChannelState before_;
    std::uint16_t dirty_ = 0; ///< channels whose state changed since the last cut
    std::array<Key, 16 * 128> keys_ {};
    std::vector<std::uint16_t> used_;
    std::vector<Message> scratch_;
};

Song::Song(std::unique_ptr<const smf::MidiFile> file)
    : file_(std::move(file))
{
    prepare();
}

// One pass over the events (they may be hundreds of megabytes): checkpoints, clusters and their items.
// The events are packed and read in order; `ahead` walks kClusterEvents in front of the event at hand.
void Song::prepare()
{
    const auto& events = file_->events;
    checkpoints_.reserve(events.size() / kCheckpointEvents + 1);
    ChannelState state;
    std::unique_ptr<Reducer> reducer;
    auto ahead = events.begin() + std::ptrdiff_t(std::min(kClusterEvents, events.size()));
    std::size_t i = 0;
    for (auto at = events.begin(); at != events.end(); ++at, ++i) {
        const smf::Event e = *at;
        if (i % kCheckpointEvents == 0)
            checkpoints_.push_back(state);
        // More than kClusterEvents within a block's time from event i exactly when the one
        // kClusterEvents further on is inside it.
        const bool clusterStarts
            = i + kClusterEvents < events.size() && ahead->micros < e.micros + kBlockMicros;
        if ((clusters_.empty() || i >= clusters_.back().end) && clusterStarts) {
            std::size_t end = i + kClusterEvents + 1;
            for (auto past = ahead + 1; past != events.end() && past->micros < e.micros + kBlockMicros;
                 ++past)
                ++end;
            clusters_.push_back({ i, end, items_.size(), 0 });
            if (!reducer)
                reducer = std::make_unique<Reducer>(items_);
        }
        if (e.type() == 0x90 && e.data2 > 0)
            channelsWithNotes_ |= std::uint16_t(1u << e.channel());
        if (!clusters_.empty() && i >= clusters_.back().begin && i < clusters_.back().end) {
            reducer->take(i, e, state);
            if (i + 1 == clusters_.back().end) {
                reducer->flush(state);
                clusters_.back().itemsEnd = items_.size();
            }
        } else if (e.isChannel()) {
            state.apply(messageOf(e));
        }
        if (ahead != events.end())
            ++ahead;
    }
    if (checkpoints_.empty())
        checkpoints_.push_back(state);
    everything_ = std::move(state);
}

Song::Chase Song::chase(std::int64_t micros) const
{
    const auto& events = file_->events;
    Chase chase;
    chase.next = events.firstFrom(micros);
    const auto cluster = std::partition_point(
        clusters_.begin(), clusters_.end(), [&](const Cluster& c) { return c.end <= chase.next; });
    // A cluster plays as one instant: a seek into it starts where it starts.
    if (cluster != clusters_.end() && cluster->begin < chase.next)
        chase.next = cluster->begin;
    chase.cluster = static_cast<std::size_t>(cluster - clusters_.begin());
    const std::size_t checkpoint = std::min(chase.next / kCheckpointEvents, checkpoints_.size() - 1);
    chase.state = checkpoints_[checkpoint];
    events.forEachChannelMessage(checkpoint * kCheckpointEvents, chase.next,
        [&](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
            // Built in one register: three byte stores read back as one word would stall each call.
            const std::uint32_t word = status | std::uint32_t(data1) << 8 | std::uint32_t(data2) << 16;
            Message m;
            std::memcpy(static_cast<void*>(&m), &word, sizeof m);
            chase.state.apply(m);
        });
    return chase;
}

} // namespace seq
