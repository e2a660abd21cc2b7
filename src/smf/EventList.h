#pragma once
// Every event of a song in playing order, packed into about the bytes the file spends on them, and
// read back as Event values by index or in order.

#include <cstddef>
#include <cstdint>
#include <iterator>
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
/// about 5 bytes an event, and 1.5 more for the index), and every kGroup-th event's place is
/// indexed: reading one by index
/// decodes at most kGroup - 1 others, reading them in order costs O(1) each. Never changes once built.
class EventList {
public:
    static constexpr std::size_t kGroup = 16;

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
        return { bytes_.data() + e.payloadOffset, e.payloadSize };
    }
    /// Bytes the list holds in memory.
    std::size_t storageBytes() const { return bytes_.capacity() + groups_.capacity() * sizeof(Group); }

    class Builder;

private:
    /// The state before the group's first event, and where that event starts.
    struct Group {
        std::uint64_t tick = 0;
        std::int64_t micros = 0;
        std::uint32_t offset = 0;
        std::uint16_t track = 0;
    };
    /// Decodes the event at `offset`, which follows `before`; returns the offset after it.
    std::size_t decode(std::size_t offset, const Event& before, Event& out) const;
    /// Steps over the event at `offset`, bringing the tick, time and track of `state` to it.
    std::size_t skip(std::size_t offset, Event& state) const;
    /// Decodes the event at an index; returns the offset after it.
    std::size_t seek(std::size_t index, Event& out) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<Group> groups_;
    std::size_t size_ = 0;
};

/// Builds a list from events in time order, in storage of exactly the size they need: every event
/// goes once through measure(), then, in the same order, once through append().
class EventList::Builder {
public:
    void measure(const Event& e);
    /// Takes the storage the measured events need; std::bad_alloc when there is not enough memory.
    void allocate();
    /// `payload` is the event's payload, payloadSize bytes (its payloadOffset is not used).
    void append(const Event& e, std::span<const std::uint8_t> payload);
    EventList finish();

private:
    /// Writes everything of an event but its payload into head; returns the bytes written.
    std::size_t encodeHead(const Event& e, std::uint8_t* head);

    Event last_; ///< the event before, or the zero state at the start
    std::size_t count_ = 0; ///< events measured
    std::size_t bytes_ = 0; ///< bytes they take
    std::size_t appended_ = 0;
    std::vector<std::uint8_t> store_;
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

    Iterator& operator++();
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
    std::size_t next_ = 0; ///< where the event after current_ starts
    Event current_;
};

inline EventList::Iterator EventList::begin() const
{
    return Iterator(this, 0);
}

inline EventList::Iterator EventList::end() const
{
    return Iterator(this, size_);
}

} // namespace smf
