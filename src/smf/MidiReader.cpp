#include "TrackReader.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <limits>

namespace smf {

namespace {

    using detail::ByteCursor;
    using Kind = SmfError::Kind;

    constexpr std::uint32_t defaultMicrosPerQuarter = 500000;

    // An RMID file is a RIFF form whose "data" chunk holds the SMF; other chunks (LIST, DISP) may
    // come before it. Limits the cursor to the data chunk and moves to its start.
    void enterRmid(ByteCursor& c)
    {
        c.pos = 4;
        c.le32("RIFF header");
        if (!c.nameIs(8, "RMID"))
            c.fail(Kind::NotMidi, "a RIFF file that is not an RMID file", 8);
        c.pos = 12;
        while (c.left() >= 8) {
            const std::size_t at = c.pos;
            const bool data = c.nameIs(at, "data");
            c.pos += 4;
            const std::uint32_t size = c.le32("RIFF chunk length");
            if (size > c.left())
                c.fail(Kind::Truncated,
                    std::string(data ? "RMID data chunk" : "RIFF chunk") + " runs past the end of the file",
                    at);
            if (data) {
                c.setEnd(c.pos + size);
                return;
            }
            c.pos += size + (size & 1 && c.left() > size ? 1 : 0);
        }
        c.fail(Kind::NotMidi, "RMID file without a data chunk", c.pos);
    }

    Division readDivision(ByteCursor& c, std::size_t at)
    {
        const std::uint16_t raw = c.be16("header");
        Division d;
        if (raw == 0)
            c.fail(Kind::BadHeader, "time division is zero", at);
        if ((raw & 0x8000) == 0) {
            d.ticksPerQuarter = raw;
            return d;
        }
        d.smpte = true;
        const int frames = -static_cast<std::int8_t>(raw >> 8);
        switch (frames) {
        case 24:
        case 25:
        case 30:
            d.framesPerSecond = frames;
            break;
        case 29:
            d.framesPerSecond = 29.97;
            break;
        default:
            c.fail(
                Kind::BadHeader, "SMPTE division with " + std::to_string(frames) + " frames per second", at);
        }
        d.ticksPerFrame = raw & 0xFF;
        if (d.ticksPerFrame == 0)
            c.fail(Kind::BadHeader, "SMPTE division with zero ticks per frame", at + 1);
        return d;
    }

    struct Header {
        int format = 0;
        int tracks = 0;
        Division division;
    };

    Header readHeader(ByteCursor& c)
    {
        const std::size_t start = c.pos;
        c.pos += 4;
        const std::uint32_t size = c.be32("header");
        if (size < 6)
            c.fail(Kind::BadHeader, "header chunk of " + std::to_string(size) + " bytes, fewer than 6",
                start + 4);
        if (size > c.left())
            c.fail(Kind::Truncated, "header chunk runs past the end of the file", start + 4);
        const std::size_t body = c.pos;
        Header h;
        h.format = c.be16("header");
        if (h.format > 2)
            c.fail(Kind::Unsupported, "MIDI file format " + std::to_string(h.format), body);
        h.tracks = c.be16("header");
        h.division = readDivision(c, body + 4);
        c.pos = body + size; // a longer header carries fields we do not know
        return h;
    }

    struct Tracks {
        std::vector<std::uint64_t> ends; ///< end tick of each track
        std::vector<std::size_t> lastEvents; ///< where each track's last event starts
        std::vector<std::size_t> firsts; ///< index of each track's first event, then the event count
    };

    // Reads the track chunks, skipping chunks of other names.
    Tracks readTracks(ByteCursor& c, const Header& h, MidiFile& song)
    {
        Tracks tracks;
        std::vector<std::uint64_t>& ends = tracks.ends;
        std::uint64_t offset = 0;
        while (static_cast<int>(ends.size()) < h.tracks && c.left() >= 8) {
            const std::size_t at = c.pos;
            if (!c.chunkNameAt(at))
                c.fail(Kind::BadTrack,
                    "no chunk starts here, where track chunk " + std::to_string(ends.size() + 1) + " should",
                    at);
            if (!c.nameIs(at, "MTrk")) {
                c.pos += 4;
                const std::uint32_t size = c.be32("chunk");
                if (size > c.left())
                    c.fail(Kind::Truncated,
                        "chunk '" + std::string(reinterpret_cast<const char*>(c.data(at)), 4)
                            + "' runs past the end of the file",
                        at);
                c.pos += size;
                continue;
            }
            detail::TrackPlace place;
            place.index = static_cast<int>(ends.size());
            place.lastAnnounced = place.index + 1 == h.tracks;
            place.tickOffset = offset;
            tracks.firsts.push_back(song.events.size());
            const detail::TrackEnd end = detail::readTrack(c, place, song.events, song.payload);
            ends.push_back(end.endTick);
            tracks.lastEvents.push_back(end.lastEventAt);
            if (h.format == 2)
                offset = end.endTick;
            c.pos = end.nextChunk;
        }
        if (ends.empty() && h.tracks > 0)
            c.fail(Kind::BadTrack, "no track chunk", c.pos);
        tracks.firsts.push_back(song.events.size());
        return tracks;
    }

    // Each track is in time order already: merging neighbouring runs, a pass at a time, costs
    // O(events x log tracks) and keeps track order at equal ticks.
    void mergeTracks(std::vector<Event>& events, std::vector<std::size_t> bounds)
    {
        const auto byTick = [](const Event& a, const Event& b) { return a.tick < b.tick; };
        while (bounds.size() > 2) {
            std::vector<std::size_t> merged { 0 };
            for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
                const std::size_t end = i + 2 < bounds.size() ? bounds[i + 2] : bounds[i + 1];
                if (i + 2 < bounds.size())
                    std::inplace_merge(events.begin() + bounds[i], events.begin() + bounds[i + 1],
                        events.begin() + end, byTick);
                merged.push_back(end);
            }
            bounds = std::move(merged);
        }
    }

    void buildTempoMap(MidiFile& song, const std::vector<std::uint64_t>& trackEnds)
    {
        song.tempoMap = TempoMap(song.division);
        std::vector<std::uint64_t> starts { 0 };
        if (song.format == 2)
            starts.insert(starts.end(), trackEnds.begin(), trackEnds.end());
        int track = 0;
        for (const Event& e : song.events) {
            // In format 2 each track starts at the default tempo and keeps its own changes.
            for (; song.format == 2 && track < e.track; ++track)
                song.tempoMap.addTempo(starts[track + 1], defaultMicrosPerQuarter);
            if (e.status == 0xFF && e.metaType == 0x51 && e.payloadSize >= 3) {
                const std::uint8_t* p = song.payload.data() + e.payloadOffset;
                song.tempoMap.addTempo(
                    e.tick, (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            }
        }
    }

} // namespace

MidiFile readMidi(std::span<const std::uint8_t> bytes, const std::string& name)
{
    ByteCursor c(bytes, name);
    if (bytes.empty())
        c.fail(Kind::NotMidi, "the file is empty", 0);
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        c.fail(Kind::Unsupported, "a MIDI file of 4 GiB or more", 0);
    if (c.nameIs(0, "RIFF"))
        enterRmid(c);
    if (!c.nameIs(c.pos, "MThd"))
        c.fail(Kind::NotMidi, "not a MIDI file: no MThd header", c.pos);

    MidiFile song;
    const Header h = readHeader(c);
    song.format = h.format;
    song.division = h.division;
    song.events.reserve(c.left() / 4);
    const Tracks tracks = readTracks(c, h, song);
    const std::vector<std::uint64_t>& ends = tracks.ends;
    song.trackCount = static_cast<int>(ends.size());
    if (h.format != 2) // format 2 tracks follow one another: already in time order
        mergeTracks(song.events, tracks.firsts);

    buildTempoMap(song, ends);
    const auto longest = std::max_element(ends.begin(), ends.end());
    song.endTick = longest == ends.end() ? 0 : *longest;
    song.endMicros = song.tempoMap.tickToMicros(song.endTick);
    if (song.endMicros > kMaxSongMicros)
        c.fail(Kind::Unsupported, "the song lasts longer than 1000 days, the longest a song may last",
            tracks.lastEvents[static_cast<std::size_t>(longest - ends.begin())]);
    std::size_t segment = 0;
    for (Event& e : song.events)
        e.micros = song.tempoMap.tickToMicros(e.tick, segment);
    return song;
}

} // namespace smf
