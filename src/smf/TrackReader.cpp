#include "TrackReader.h"

#include <cstdio>

namespace smf::detail {

std::string hexByte(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

namespace {

    using Kind = SmfError::Kind;

} // namespace

TrackReader::TrackReader(const ByteCursor& cursor, const TrackPlace& place)
    : c_(cursor)
    , place_(place)
{
    c_.context = "track chunk " + std::to_string(place.index + 1) + ": ";
    chunkStart_ = c_.pos;
    c_.pos += 4;
    const std::uint32_t size = c_.be32("chunk length");
    declaredEnd_ = static_cast<std::uint64_t>(c_.pos) + size;
    tick_ = place_.tickOffset;
    lastEventAt_ = chunkStart_;
}

void TrackReader::finish(std::size_t nextChunk)
{
    ended_ = true;
    end_ = { tick_, nextChunk, lastEventAt_ };
}

bool TrackReader::next(Event& e)
{
    if (ended_)
        return false;
    if (c_.pos == declaredEnd_ && (c_.atEnd() || c_.chunkNameAt(c_.pos))) {
        // No end-of-track, but the next chunk (or the file's end) stands where the length says.
        finish(c_.pos);
        return false;
    }
    if (c_.atEnd()) {
        if (declaredEnd_ > c_.end() && !place_.lastAnnounced)
            c_.fail(Kind::Truncated, "runs past the end of the file", chunkStart_,
                "A track is longer than the file");
        // A cut-short last track, or a length too short and no end-of-track: keep what is there.
        finish(c_.pos);
        return false;
    }
    readEvent(e);
    if (e.status == 0xFF && e.metaType == 0x2F)
        finish(afterEndOfTrack(c_.pos));
    return true;
}

std::size_t TrackReader::afterEndOfTrack(std::size_t eventEnd) const
{
    // Trust the declared length when a chunk starts there; else, when the length is wrong, a chunk
    // right after the end-of-track.
    if (declaredEnd_ >= eventEnd && declaredEnd_ <= c_.end()) {
        const auto declared = static_cast<std::size_t>(declaredEnd_);
        if (declared == c_.end() || c_.chunkNameAt(declared))
            return declared;
    }
    if (eventEnd == c_.end() || c_.chunkNameAt(eventEnd))
        return eventEnd;
    return declaredEnd_ > eventEnd ? static_cast<std::size_t>(std::min<std::uint64_t>(declaredEnd_, c_.end()))
                                   : eventEnd;
}

void TrackReader::readEvent(Event& e)
{
    // Deltas are below 2^28 and a file holds fewer than 2^32 of them: the tick cannot wrap.
    lastEventAt_ = c_.pos;
    tick_ += c_.varLen("delta time");

    e = Event {};
    e.tick = tick_;
    e.track = static_cast<std::uint16_t>(place_.index);

    const std::size_t statusAt = c_.pos;
    const std::uint8_t first = c_.u8("event");
    if (first < 0x80) {
        if (running_ == 0)
            c_.fail(
                Kind::BadEvent, "data byte " + hexByte(first) + " with no status byte before it", statusAt);
        --c_.pos;
        channelMessage(e, running_);
    } else if (first < 0xF0) {
        running_ = first;
        channelMessage(e, first);
    } else if (first == 0xFF) {
        e.status = 0xFF;
        e.metaType = c_.u8("meta event");
        withPayload(e, "meta event", "meta event length");
    } else if (first == 0xF0 || first == 0xF7) {
        // Like mido, a sysex or meta event leaves the running status as it was.
        e.status = first;
        withPayload(e, "sysex event", "sysex event length");
    } else {
        c_.fail(Kind::BadEvent, "event byte " + hexByte(first) + " where none may stand", statusAt);
    }
}

void TrackReader::channelMessage(Event& e, std::uint8_t status)
{
    e.status = status;
    const int count = Event::dataBytes(status);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = c_.pos;
        const std::uint8_t b = c_.u8("channel message");
        if (b >= 0x80)
            c_.fail(Kind::BadEvent, "status byte " + hexByte(b) + " inside a channel message", at);
        (i == 0 ? e.data1 : e.data2) = b;
    }
}

void TrackReader::withPayload(Event& e, const char* kind, const char* lengthName)
{
    const std::size_t lengthAt = c_.pos;
    const std::uint32_t size = c_.varLen(lengthName);
    if (size > c_.left())
        c_.fail(Kind::Truncated,
            std::string(kind) + " of " + std::to_string(size) + " bytes runs past the end of the file",
            lengthAt);
    e.payloadOffset = static_cast<std::uint32_t>(c_.pos);
    e.payloadSize = size;
    c_.pos += size;
}

} // namespace smf::detail
