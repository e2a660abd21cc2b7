#pragma once
// A MIDI file made ready to play, off the audio thread and before it is handed over: channel-state
// checkpoints along the song, so that a seek replays a few thousand events at most, and every dense
// cluster (more events inside one synthesizer block than it can sound) reduced ahead of time to the
// messages that leave the synthesizer in the same state, so that no block has to send millions.

#include "sequencer/ChannelState.h"
#include "smf/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace seq {

class Song {
public:
    /// Events between two checkpoints. Counted in events, not in song time, so that the replay a seek
    /// costs is bounded whatever the song's density (one second can hold millions of events), while
    /// the checkpoints cost about one byte for each event they stand for (an event takes about five).
    static constexpr std::size_t kCheckpointEvents = 4096;
    /// More events than this inside one synthesizer block's time make a dense cluster.
    static constexpr std::size_t kClusterEvents = 4096;

    /// One message of a reduced cluster: a channel message, or (status 0xF0) the sysex of event `event`.
    struct Item {
        Message message;
        std::size_t event = 0;
    };
    /// Events [begin, end) play as the items [itemsBegin, itemsEnd), all when the first is due.
    struct Cluster {
        std::size_t begin = 0, end = 0;
        std::size_t itemsBegin = 0, itemsEnd = 0;
    };
    /// Where playing from a time starts, and the state every channel must have there.
    struct Chase {
        std::size_t next = 0; ///< the first event to send
        std::size_t cluster = 0; ///< the first cluster not before `next`
        ChannelState state;
    };

    explicit Song(std::unique_ptr<const smf::MidiFile> file);

    const smf::MidiFile& file() const { return *file_; }
    const smf::EventList& events() const { return file_->events; }
    std::int64_t lengthMillis() const { return file_->lengthMillis(); }

    /// Playing from `micros`: the first event at or after it (the start of a cluster that holds it) and
    /// the state of every channel just before that event, replayed from the checkpoint before it.
    Chase chase(std::int64_t micros) const;
    /// Every value any event of the song sets (the state after its last event).
    const ChannelState& everything() const { return everything_; }
    const std::vector<Cluster>& clusters() const { return clusters_; }
    std::span<const Item> items(const Cluster& cluster) const
    {
        return std::span(items_).subspan(cluster.itemsBegin, cluster.itemsEnd - cluster.itemsBegin);
    }
    std::size_t checkpointCount() const { return checkpoints_.size(); }
    /// Bit c: channel c has at least one note.
    std::uint16_t channelsWithNotes() const { return channelsWithNotes_; }

private:
    class Reducer;
    void prepare();

    std::unique_ptr<const smf::MidiFile> file_;
    std::vector<ChannelState> checkpoints_; ///< [i]: the state before event i * kCheckpointEvents
    std::vector<Cluster> clusters_;
    std::vector<Item> items_;
    ChannelState everything_;
    std::uint16_t channelsWithNotes_ = 0;
};

} // namespace seq
