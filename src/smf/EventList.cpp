#include "smf/EventList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace smf {

namespace {

    // The longest head: track change, track, status, tick and time differences, meta type, length.
    constexpr std::size_t kMaxHead = 1 + 3 + 1 + 10 + 10 + 1 + 5;

    // Unsigned numbers seven bits a byte, the lowest first, the high bit set on all but the last.
    std::size_t putNumber(std::uint8_t* out, std::uint64_t value)
    {
        std::size_t n = 0;
        while (value >= 0x80) {
            out[n++] = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        out[n++] = static_cast<std::uint8_t>(value);
        return n;
    }

} // namespace

std::size_t EventList::storageBytes() const
{
    std::size_t bytes = blocks_.capacity() * sizeof(Block) + groups_.capacity() * sizeof(Group);
    for (const Block& b : blocks_)
        bytes += b.capacity;
    return bytes;
}

void EventList::skip(Place& at, Event& state) const
{
    const std::uint8_t* const start = blocks_[at.block].bytes.get();
    const std::uint8_t* p = start + at.offset;
    std::uint8_t status = *p++;
    if (status == kTrackChange) {
        state.track = static_cast<std::uint16_t>(getNumber(p));
        status = *p++;
    }
    state.tick += getNumber(p);
    state.micros += static_cast<std::int64_t>(getNumber(p));
    if (status < 0xF0) {
        p += Event::dataBytes(status);
    } else {
        if (status == 0xFF)
            ++p;
        const std::uint64_t size = getNumber(p);
        p += size;
    }
    at.offset = static_cast<std::uint32_t>(p - start);
    settle(at);
}

EventList::Place EventList::seek(std::size_t index, Event& out) const
{
    const Group& g = groups_[index / kGroup];
    Event state;
    state.tick = g.tick;
    state.micros = g.micros;
    state.track = g.track;
    Place at = placeOf(g);
    for (std::size_t n = index % kGroup; n > 0; --n)
        skip(at, state);
    decode(at, state, out);
    return at;
}

Event EventList::operator[](std::size_t index) const
{
    Event e;
    seek(index, e);
    return e;
}

std::size_t EventList::firstFrom(std::int64_t micros) const
{
    // A group's state is that of the event before its first: group g > 0 holds the time of event
    // g * kGroup - 1. The first group whose event before is not early ends the search's range.
    const auto later
        = std::partition_point(groups_.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(groups_.size())),
            groups_.end(), [micros](const Group& g) { return g.micros < micros; });
    const std::size_t group = static_cast<std::size_t>(later - groups_.begin());
    std::size_t index = group == 0 ? 0 : (group - 1) * kGroup;
    const std::size_t end = std::min(size_, group * kGroup);
    for (auto at = Iterator(this, index); index < end && at->micros < micros; ++at)
        ++index;
    return index;
}

EventList::Iterator::Iterator(const EventList* list, std::size_t index)
    : list_(list)
    , index_(index)
{
    if (index < list->size_)
        next_ = list->seek(index, current_);
}

EventList::Iterator& EventList::Iterator::operator+=(difference_type n)
{
    if (n == 1)
        return ++*this;
    if (n != 0)
        *this = Iterator(list_, static_cast<std::size_t>(static_cast<difference_type>(index_) + n));
    return *this;
}

std::size_t EventList::Builder::encodeHead(const Event& e, std::uint8_t* head)
{
    std::size_t n = 0;
    if (e.track != last_.track) {
        head[n++] = kTrackChange;
        n += putNumber(head + n, e.track);
    }
    head[n++] = e.status;
    n += putNumber(head + n, e.tick - last_.tick);
    n += putNumber(head + n, static_cast<std::uint64_t>(e.micros - last_.micros));
    if (e.isChannel()) {
        head[n++] = e.data1;
        if (Event::dataBytes(e.status) == 2)
            head[n++] = e.data2;
    } else {
        if (e.status == 0xFF)
            head[n++] = e.metaType;
        n += putNumber(head + n, e.payloadSize);
    }
    return n;
}

void EventList::Builder::reserve(std::size_t events)
{
    groups_.reserve((events + kGroup - 1) / kGroup);
}

void EventList::Builder::append(const Event& e, std::span<const std::uint8_t> payload)
{
    std::uint8_t head[kMaxHead];
    const std::size_t headSize = encodeHead(e, head);
    const std::size_t bytes = headSize + (e.isChannel() ? 0 : payload.size());
    // An event never straddles two blocks; one that does not fit starts the next (the rest of this
    // one, shorter than the event, stays unused), and one larger than a block has one of its own.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < bytes) {
        if (blocks_.size() == kMaxBlocks)
            throw std::length_error("events in more blocks than a place can name");
        if (blocks_.size() == blocks_.capacity())
            blocks_.reserve(std::max<std::size_t>(16, blocks_.size() * 2));
        Block block;
        block.capacity = static_cast<std::uint32_t>(std::max(bytes, kBlockBytes));
        // Not zeroed: the pages of a block's unused end are never touched, so take no memory.
        block.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    if (count_ % kGroup == 0)
        groups_.push_back({ last_.tick, last_.micros,
            static_cast<std::uint32_t>((blocks_.size() - 1) << kBlockBits) | block.size, last_.track });
    std::uint8_t* out = block.bytes.get() + block.size;
    std::memcpy(out, head, headSize);
    if (!e.isChannel() && !payload.empty())
        std::memcpy(out + headSize, payload.data(), payload.size());
    block.size += static_cast<std::uint32_t>(bytes);
    last_ = e;
    ++count_;
}

EventList EventList::Builder::finish()
{
    EventList list;
    list.blocks_ = std::move(blocks_);
    list.groups_ = std::move(groups_);
    list.size_ = count_;
    return list;
}

} // namespace smf
