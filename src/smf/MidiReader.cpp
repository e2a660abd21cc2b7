#include "TrackReader.h"
#include "smf/MidiFile.h"

#include <algorithm>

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
            c.fail(Kind::Truncated, "header chunk runs past the end of the file", start + 4,
                "The file ends inside its header");
        const std::size_t body = c.pos;
        Header h;
        h.format = c.be16("header");
        if (h.format > 2)
            c.fail(Kind::Unsupported, "MIDI file format " + std::to_string(h.format), body,
                h.format > 0xFF ? "Not a MIDI file, or its header is damaged" : nullptr);
        h.tracks = c.be16("header");
        h.division = readDivision(c, body + 4);
        c.pos = body + size; // a longer header carries fields we do not know
        return h;
    }

    struct Track {
        std::size_t chunkAt = 0; ///< where its chunk header starts
        detail::TrackPlace place;
        detail::TrackEnd end;
    };

    struct TempoChange {
        std::uint64_t tick;
        std::uint32_t microsPerQuarter;
    };

    // The first pass over the track chunks (skipping chunks of other names): every error of the file
    // shows here, in file order, before anything is built; it finds where each track is and ends,
    // and every tempo change.
    struct Scan {
        std::vector<Track> tracks;
        std::vector<TempoChange> tempi; ///< in track order, each track's in its own order
        std::size_t events = 0;
    };

    void noteTempo(const Event& e, const detail::TrackReader& reader, std::vector<TempoChange>& tempi)
    {
        if (e.status != 0xFF || e.metaType != 0x51 || e.payloadSize < 3)
            return;
        const auto p = reader.payloadOf(e);
        tempi.push_back({ e.tick, (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2] });
    }

    Scan scanTracks(ByteCursor& c, const Header& h)
    {
        Scan scan;
        std::uint64_t offset = 0;
        while (static_cast<int>(scan.tracks.size()) < h.tracks && c.left() >= 8) {
            const std::size_t at = c.pos;
            if (!c.chunkNameAt(at))
                c.fail(Kind::BadTrack,
                    "no chunk starts here, where track chunk " + std::to_string(scan.tracks.size() + 1)
                        + " should",
                    at);
            if (!c.nameIs(at, "MTrk")) {
                c.pos += 4;
                const std::uint32_t size = c.be32("chunk");
                if (size > c.left())
                    c.fail(Kind::Truncated,
                        "chunk '" + std::string(reinterpret_cast<const char*>(c.data(at)), 4)
                            + "' runs past the end of the file",
                        at, plainText(Kind::Truncated).c_str());
                c.pos += size;
                continue;
            }
            Track track;
            track.chunkAt = at;
            track.place.index = static_cast<int>(scan.tracks.size());
            track.place.lastAnnounced = track.place.index + 1 == h.tracks;
            track.place.tickOffset = offset;
            // In format 2 each track starts at the default tempo and keeps its own changes.
            if (h.format == 2 && track.place.index > 0)
                scan.tempi.push_back({ offset, defaultMicrosPerQuarter });
            detail::TrackReader reader(c, track.place);
            for (Event e; reader.next(e); ++scan.events)
                noteTempo(e, reader, scan.tempi);
            track.end = reader.end();
            if (h.format == 2)
                offset = track.end.endTick;
            c.pos = track.end.nextChunk;
            scan.tracks.push_back(track);
        }
        if (scan.tracks.empty() && h.tracks > 0)
            c.fail(Kind::BadTrack, "no track chunk", c.pos, "The MIDI file holds no track");
        return scan;
    }

    TempoMap buildTempoMap(const Division& division, std::vector<TempoChange>& tempi)
    {
        // At one tick the change of the later track holds, as when the tracks are merged.
        const auto byTick = [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; };
        if (!std::is_sorted(tempi.begin(), tempi.end(), byTick))
            std::stable_sort(tempi.begin(), tempi.end(), byTick);
        TempoMap map(division);
        map.reserve(tempi.size());
        for (const TempoChange& t : tempi)
            map.addTempo(t.tick, t.microsPerQuarter);
        return map;
    }

    // Visits every event of the song in time order, ties in track order, each with its time, and
    // the reader whose bytes hold its payload. Format 2 tracks follow one another; the tracks of the
    // other formats are merged as they are read, so no track is ever held apart.
    template <typename Visit>
    void forEachEvent(const ByteCursor& c, const Scan& scan, const MidiFile& song, Visit visit)
    {
        std::vector<detail::TrackReader> readers;
        readers.reserve(scan.tracks.size());
        for (const Track& t : scan.tracks) {
            ByteCursor at = c;
            at.pos = t.chunkAt;
            readers.emplace_back(at, t.place);
        }
        std::size_t segment = 0;
        const auto timed = [&](Event& e, const detail::TrackReader& reader) {
            e.micros = song.tempoMap.tickToMicros(e.tick, segment);
            visit(e, reader);
        };
        Event e;
        if (song.format == 2 || readers.size() == 1) {
            for (detail::TrackReader& reader : readers)
                while (reader.next(e))
                    timed(e, reader);
            return;
        }
        // A binary heap of the tracks by their next event's (tick, track); the track just taken is
        // sifted down once from the top, as most often it stays or sinks only a little.
        struct Due {
            std::uint64_t tick;
            std::size_t track;
            bool operator<(const Due& o) const
            {
                return tick < o.tick || (tick == o.tick && track < o.track);
            }
        };
        std::vector<Event> heads(readers.size());
        std::vector<Due> heap;
        heap.reserve(readers.size());
        for (std::size_t i = 0; i < readers.size(); ++i)
            if (readers[i].next(heads[i]))
                heap.push_back({ heads[i].tick, i });
        const auto siftDown = [&heap](std::size_t at) {
            const std::size_t n = heap.size();
            const Due moving = heap[at];
            for (std::size_t child; (child = 2 * at + 1) < n; at = child) {
                if (child + 1 < n && heap[child + 1] < heap[child])
                    ++child;
                if (!(heap[child] < moving))
                    break;
                heap[at] = heap[child];
            }
            heap[at] = moving;
        };
        for (std::size_t at = heap.size() / 2; at-- > 0;)
            siftDown(at);
        while (!heap.empty()) {
            const std::size_t i = heap.front().track;
            timed(heads[i], readers[i]);
            if (readers[i].next(heads[i])) {
                heap.front().tick = heads[i].tick;
            } else {
                heap.front() = heap.back();
                heap.pop_back();
            }
            if (!heap.empty())
                siftDown(0);
        }
    }

    EventList collectEvents(const ByteCursor& c, const Scan& scan, const MidiFile& song)
    {
        EventList::Builder builder;
        builder.reserve(scan.events);
        forEachEvent(c, scan, song, [&](const Event& e, const detail::TrackReader& reader) {
            builder.append(e, reader.payloadOf(e));
        });
        return builder.finish();
    }

    // Everything of a song but its events: every check the file must pass, its tempo map, and where
    // and when it ends. What the full read and the lengths-only read share, so that both refuse a
    // file alike and agree on its length.
    struct Outline {
        Header header;
        Scan scan;
        TempoMap tempoMap;
        std::uint64_t endTick = 0;
        std::int64_t endMicros = 0;
    };

    Outline outline(ByteCursor& c, std::span<const std::uint8_t> bytes, const std::string& name)
    {
        if (bytes.empty())
            c.fail(Kind::NotMidi, "the file is empty", 0);
        if (bytes.size() > kMaxFileBytes)
            throw detail::tooLarge(name, bytes.size());
        if (c.nameIs(0, "RIFF"))
            enterRmid(c);
        if (!c.nameIs(c.pos, "MThd"))
            c.fail(Kind::NotMidi, "no MThd header", c.pos);

        Outline o;
        o.header = readHeader(c);
        o.scan = scanTracks(c, o.header);
        o.tempoMap = buildTempoMap(o.header.division, o.scan.tempi);
        std::vector<TempoChange>().swap(o.scan.tempi); // its memory back before the events take theirs

        const auto& tracks = o.scan.tracks;
        const auto longest = std::max_element(tracks.begin(), tracks.end(),
            [](const Track& a, const Track& b) { return a.end.endTick < b.end.endTick; });
        o.endTick = longest == tracks.end() ? 0 : longest->end.endTick;
        o.endMicros = o.tempoMap.tickToMicros(o.endTick);
        if (o.endMicros > kMaxSongMicros)
            c.fail(Kind::Unsupported, "the song lasts longer than 1000 days, the longest a song may last",
                longest->end.lastEventAt, "The song is too long to play");
        return o;
    }

} // namespace

MidiFile readMidi(std::span<const std::uint8_t> bytes, const std::string& name)
{
    ByteCursor c(bytes, name);
    try {
        Outline o = outline(c, bytes, name);
        MidiFile song;
        song.format = o.header.format;
        song.division = o.header.division;
        song.trackCount = static_cast<int>(o.scan.tracks.size());
        song.tempoMap = std::move(o.tempoMap);
        song.endTick = o.endTick;
        song.endMicros = o.endMicros;
        song.events = collectEvents(c, o.scan, song);
        return song;
    } catch (const std::bad_alloc&) {
        throw notEnoughMemory(name, bytes.size());
    }
}

MidiLength measureMidi(std::span<const std::uint8_t> bytes, const std::string& name)
{
    ByteCursor c(bytes, name);
    try {
        const Outline o = outline(c, bytes, name);
        return { o.endTick, o.endMicros };
    } catch (const std::bad_alloc&) {
        throw notEnoughMemory(name, bytes.size());
    }
}

} // namespace smf
