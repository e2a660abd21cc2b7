#pragma once
// Every event of a song in playing order, packed into about the bytes the file spends on them, and
// read back as Event values by index or in order.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace smf {

/// One event. Channel messages keep their status and up to two data bytes; sysex (F0, F7) and
/// meta (FF) events have a payload (MidiFile::payloadOf).
struct Event {
    std::int64_t micros = 0; ///< time from the start of the song, through the tempo map
    std::uint64_t tick = 0; ///< absolute tick (format 2: ticks of all earlier tracks added)
    std::uint16_t track = 0; ///< track chunk index
    std::uint8_t status = 0; ///< 0x80-0xEF channel message, 0xF0 / 0xF7 sysex, 0xFF meta
    std::uint8_t metaType = 0; ///< meta type when status == 0xFF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t payloadOffset = 0; ///< where the payload starts in the store that holds it
    std::uint32_t payloadSize = 0;

    bool isChannel() const { return status >= 0x80 && status < 0xF0; }
    int channel() const { return status & 0x0F; }
    int type() const { return status & 0xF0; } ///< 0x80 note off ... 0xE0 pitch bend
    /// Data bytes a channel message of this status carries (1 or 2).
    static int dataBytes(std::uint8_t status) { return (status & 0xE0) == 0xC0 ? 1 : 2; }
};

/// The events of a song, in time order. Each is stored as its status, data and payload with its
/// tick, time and track as differences from the event before (a dense song of 3-byte events takes
/// about 5 bytes an event, and 0.75 more for the index), and every kGroup-th event's place is
/// indexed: reading one by index decodes at most kGroup - 1 others, reading them in order costs O(1)
/// each. The bytes lie in blocks filled one after another as the events come, so that the list is
/// built in one pass and never copied, and takes little more than it holds. Never changes once built.
class EventList {
public:
    static constexpr std::size_t kGroup = 32;

    class Iterator;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Event operator[](std::size_t index) const;
    Event back() const { return (*this)[size_ - 1]; }
    Iterator begin() const;
    Iterator end() const;
    /// The payload of an event of this list.
    std::span<const std::uint8_t> payloadOf(const Event& e) const
    {
        if (e.payloadSize == 0)
            return {};
        return { blocks_[e.payloadOffset >> kBlockBits].bytes.get() + (e.payloadOffset & kOffsetMask),
            e.payloadSize };
    }
    /// Bytes the list holds in memory.
    std::size_t storageBytes() const;
    /// The index of the first event at or after `micros` (size() when none is): a search of the
    /// index, then of one group.
    std::size_t firstFrom(std::int64_t micros) const;
    /// Calls visit(status, data1, data2) for each channel message among the events [from, to), in
    /// order: what a chase replays, without the cost of decoding every event whole.
    template <typename Visit> void forEachChannelMessage(std::size_t from, std::size_t to, Visit visit) const;

    class Builder;

private:
    /// Blocks of 256 KiB; an event larger than that has a block of its own. Events start below
    /// 2^kBlockBits in their block, so a block and an offset make one 32-bit place.
    static constexpr unsigned kBlockBits = 18;
    static constexpr std::size_t kBlockBytes = std::size_t(1) << kBlockBits;
    static constexpr std::uint32_t kOffsetMask = (std::uint32_t(1) << kBlockBits) - 1;
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kBlockBits);

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint32_t size = 0; ///< bytes used
        std::uint32_t capacity = 0;
    };
    /// Where an event starts: its block and the offset in it.
    struct Place {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
    };
    /// The state before the group's first event, and where that event starts.
    struct Group {
        std::uint64_t tick = 0;
        std::int64_t micros = 0;
        std::uint32_t place = 0; ///< block << kBlockBits | offset
        std::uint16_t track = 0;
    };
    /// Stands before an event whose track differs from the one before; no status byte has this value.
    static constexpr std::uint8_t kTrackChange = 0xF1;

    /// Unsigned numbers seven bits a byte, the lowest first, the high bit set on all but the last.
    static std::uint64_t getNumber(const std::uint8_t*& p)
    {
        std::uint8_t b = *p++;
        if (b < 0x80)
            return b; // most differences and lengths take one byte
        std::uint64_t value = b & 0x7F;
        for (int shift = 7;; shift += 7) {
            b = *p++;
            value |= std::uint64_t(b & 0x7F) << shift;
            if (b < 0x80)
                return value;
        }
    }

    Place placeOf(const Group& g) const { return { g.place >> kBlockBits, g.place & kOffsetMask }; }
    /// Moves `at` past the end of a block to the start of the next.
    void settle(Place& at) const
    {
        if (at.block < blocks_.size() && at.offset == blocks_[at.block].size) {
            ++at.block;
            at.offset = 0;
        }
    }
    /// Decodes the event at `at`, which follows `before` (out may be before), and moves `at` to the
    /// next event. Inline: walking the events in order is what playing a song costs.
    void decode(Place& at, const Event& before, Event& out) const;
    /// Steps over the event at `at`, bringing the tick, time and track of `state` to it.
    void skip(Place& at, Event& state) const;
    /// Decodes the event at an index into out; returns the place of the event after it.
    Place seek(std::size_t index, Event& out) const;

    std::vector<Block> blocks_;
    std::vector<Group> groups_;
    std::size_t size_ = 0;
};

/// Builds a list from events in time order, in one pass: append() them in order, then finish().
class EventList::Builder {
public:
    /// Makes room in the index for this many events, so that it is never copied as it grows.
    void reserve(std::size_t events);
    /// `payload` is the event's payload, payloadSize bytes (its payloadOffset is not used).
    /// std::bad_alloc when there is not enough memory.
    void append(const Event& e, std::span<const std::uint8_t> payload);
    EventList finish();

private:
    /// Writes everything of an event but its payload into head; returns the bytes written.
    std::size_t encodeHead(const Event& e, std::uint8_t* head);

    Event last_; ///< the event before, or the zero state at the start
    std::size_t count_ = 0;
    std::vector<Block> blocks_;
    std::vector<Group> groups_;
};

/// Random access over an EventList, yielding Event values. Stepping on decodes one event; a jump
/// starts from the nearest indexed event before the target.
class EventList::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Event;
    using difference_type = std::ptrdiff_t;
    using reference = Event;
    using pointer = const Event*;

    Iterator() = default;

    Event operator*() const { return current_; }
    /// Valid until the iterator moves.
    const Event* operator->() const { return &current_; }
    Event operator[](difference_type n) const { return *(*this + n); }

    Iterator& operator++(); ///< inline, below
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++*this;
        return before;
    }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int)
    {
        Iterator before = *this;
        --*this;
        return before;
    }
    Iterator& operator+=(difference_type n);
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b)
    {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

private:
    friend class EventList;
    Iterator(const EventList* list, std::size_t index);

    const EventList* list_ = nullptr;
    std::size_t index_ = 0;
    Place next_; ///< where the event after current_ starts
    Event current_;
};

inline void EventList::decode(Place& at, const Event& before, Event& out) const
{
    const std::uint8_t* const start = blocks_[at.block].bytes.get();
    const std::uint8_t* p = start + at.offset;
    std::uint16_t track = before.track;
    std::uint64_t tick = before.tick;
    std::int64_t micros = before.micros;
    std::uint8_t status = *p++;
    if (status == kTrackChange) {
        track = static_cast<std::uint16_t>(getNumber(p));
        status = *p++;
    }
    tick += getNumber(p);
    micros += static_cast<std::int64_t>(getNumber(p));
    out.micros = micros;
    out.tick = tick;
    out.track = track;
    out.status = status;
    out.metaType = out.data1 = out.data2 = 0;
    out.payloadOffset = out.payloadSize = 0;
    if (status < 0xF0) {
        out.data1 = *p++;
        if (Event::dataBytes(status) == 2)
            out.data2 = *p++;
    } else {
        if (status == 0xFF)
            out.metaType = *p++;
        out.payloadSize = static_cast<std::uint32_t>(getNumber(p));
        out.payloadOffset = (at.block << kBlockBits) + static_cast<std::uint32_t>(p - start);
        p += out.payloadSize;
    }
    at.offset = static_cast<std::uint32_t>(p - start);
    settle(at);
}

template <typename Visit>
void EventList::forEachChannelMessage(std::size_t from, std::size_t to, Visit visit) const
{
    if (from >= to)
        return;
    // From the group's first event; the times and tracks on the way are skipped, never added up.
    const Place first = placeOf(groups_[from / kGroup]);
    std::size_t block = first.block;
    const std::uint8_t* p = blocks_[block].bytes.get() + first.offset;
    const std::uint8_t* end = blocks_[block].bytes.get() + blocks_[block].size;
    const auto skipNumbers = [&p](int count) {
        for (int i = 0; i < count; ++i)
            while (*p++ >= 0x80) { }
    };
    for (std::size_t i = from - from % kGroup; i < to; ++i) {
        if (p == end) {
            ++block;
            p = blocks_[block].bytes.get();
            end = p + blocks_[block].size;
        }
        std::uint8_t status = *p++;
        if (status == kTrackChange) {
            skipNumbers(1);
            status = *p++;
        }
        skipNumbers(2);
        if (status < 0xF0) {
            const bool two = Event::dataBytes(status) == 2;
            if (i >= from)
                visit(status, p[0], two ? p[1] : std::uint8_t(0));
            p += two ? 2 : 1;
            continue;
        }
        if (status == 0xFF)
            ++p;
        const std::uint64_t size = getNumber(p);
        p += size;
    }
}

inline EventList::Iterator& EventList::Iterator::operator++()
{
    if (++index_ < list_->size_)
        list_->decode(next_, current_, current_);
    return *this;
}

inline EventList::Iterator EventList::begin() const
{
    return Iterator(this, 0);
}

inline EventList::Iterator EventList::end() const
{
    return Iterator(this, size_);
}

} // namespace smf
