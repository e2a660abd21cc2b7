#include "smf/EventList.h"

#include <algorithm>
#include <limits>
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

std::size_t EventList::skip(std::size_t at, Event& state) const
{
    const std::uint8_t* p = bytes_.data();
    std::uint8_t status = p[at++];
    if (status == kTrackChange) {
        state.track = static_cast<std::uint16_t>(getNumber(p, at));
        status = p[at++];
    }
    state.tick += getNumber(p, at);
    state.micros += static_cast<std::int64_t>(getNumber(p, at));
    if (status < 0xF0)
        return at + static_cast<std::size_t>(Event::dataBytes(status));
    if (status == 0xFF)
        ++at;
    const std::uint64_t size = getNumber(p, at);
    return at + static_cast<std::size_t>(size);
}

std::size_t EventList::seek(std::size_t index, Event& out) const
{
    const Group& g = groups_[index / kGroup];
    Event state;
    state.tick = g.tick;
    state.micros = g.micros;
    state.track = g.track;
    std::size_t at = g.offset;
    for (std::size_t n = index % kGroup; n > 0; --n)
        at = skip(at, state);
    return decode(at, state, out);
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
    last_ = e;
    return n;
}

void EventList::Builder::measure(const Event& e)
{
    std::uint8_t head[kMaxHead];
    bytes_ += encodeHead(e, head) + (e.isChannel() ? 0 : e.payloadSize);
    ++count_;
}

void EventList::Builder::allocate()
{
    // Offsets are 32-bit: the reader's limit on file sizes keeps a list far below 4 GiB.
    if (bytes_ > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("events of more than 4 GiB");
    store_.reserve(bytes_);
    groups_.reserve((count_ + kGroup - 1) / kGroup);
    last_ = Event {};
}

void EventList::Builder::append(const Event& e, std::span<const std::uint8_t> payload)
{
    std::uint8_t head[kMaxHead];
    if (appended_ % kGroup == 0)
        groups_.push_back(
            { last_.tick, last_.micros, static_cast<std::uint32_t>(store_.size()), last_.track });
    const std::size_t n = encodeHead(e, head);
    store_.insert(store_.end(), head, head + n);
    if (!e.isChannel())
        store_.insert(store_.end(), payload.begin(), payload.end());
    ++appended_;
}

EventList EventList::Builder::finish()
{
    if (appended_ != count_ || store_.size() != bytes_)
        throw std::logic_error("EventList::Builder: appended events differ from the measured ones");
    EventList list;
    list.bytes_ = std::move(store_);
    list.groups_ = std::move(groups_);
    list.size_ = count_;
    return list;
}

} // namespace smf
