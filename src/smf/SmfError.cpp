/*
 * Turns an error kind and its details into an exception for the MIDI reader. The constructor picks
 * a plain sentence for the kind, unless the caller brings one, and joins it with file, reason and
 * sometimes an offset to make what(). Two factories return ready errors, leaving the throw to the
 * caller.
 */
#include "ByteCursor.h"
#include "smf/MidiFile.h"

#include <cstdio>

namespace smf {

namespace {

    std::string whatOf(SmfError::Kind kind, const std::string& file, const std::string& reason,
        std::size_t offset, const std::string& plain)
    {
        using Kind = SmfError::Kind;
        switch (kind) {
        case Kind::NoMemory:
            // Plain words already, naming the file.
            return reason;
        case Kind::Io:
        case Kind::TooLarge:
            return plain + ": " + file + ": " + reason;
        // Kinds about the content show the byte offset, even 0; a new kind lands here unless
        // listed above.
        default:
            return plain + ": " + file + ": " + reason + " (offset " + std::to_string(offset) + ")";
        }
    }

    // "812 bytes", "3.4 KiB", "50.0 MiB", "5.0 GiB".
    std::string sizeText(std::uint64_t bytes)
    {
        if (bytes < 1024)
            return std::to_string(bytes) + " bytes";
        const char* const units[] = { "KiB", "MiB", "GiB", "TiB" };
        double value = static_cast<double>(bytes) / 1024;
        int unit = 0;
        // Stopping at TiB keeps the index inside the four units.
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
        char text[32];
        // A whole value drops its decimal: 2048 gives "2 KiB", 1536 gives "1.5 KiB".
        std::snprintf(text, sizeof text, value == static_cast<std::uint64_t>(value) ? "%.0f %s" : "%.1f %s",
            value, units[unit]);
        return text;
    }

} // namespace

std::string plainText(SmfError::Kind kind)
{
    using Kind = SmfError::Kind;
    switch (kind) {
    case Kind::Io:
        return "The file cannot be read";
    case Kind::NotMidi:
        return "Not a MIDI file";
    case Kind::BadHeader:
        return "The MIDI file's header is damaged";
    case Kind::BadTrack:
        return "The MIDI file is damaged";
    case Kind::Truncated:
        return "The file is cut short";
    case Kind::BadEvent:
        return "A track of the MIDI file is damaged";
    case Kind::Unsupported:
        return "The MIDI file is of a kind this program cannot play";
    case Kind::TooLarge:
        return "The file is too large for a MIDI file";
    case Kind::NoMemory:
        break;
    }
    return "Not enough memory to read the file";
}

// The base is built first, so whatOf reads file, reason and plain before the members move them
// away.
SmfError::SmfError(Kind kind, std::string file, std::string reason, std::size_t offset, std::string plain)
    : std::runtime_error(whatOf(kind, file, reason, offset, plain.empty() ? plainText(kind) : plain))
    , kind_(kind)
    , file_(std::move(file))
    , reason_(std::move(reason))
    , offset_(offset)
    , plain_(plain.empty() ? plainText(kind) : std::move(plain))
{
}

namespace detail {

    // The exact byte count goes in too, since a rounded size just over the limit can read like the
    // limit.
    SmfError tooLarge(const std::string& name, std::uint64_t size)
    {
        return SmfError(SmfError::Kind::TooLarge, name,
            "the file is " + sizeText(size) + " (" + std::to_string(size) + " bytes), larger than the "
                + sizeText(kMaxFileBytes) + " a MIDI file may have",
            0);
    }

} // namespace detail

SmfError notEnoughMemory(const std::string& file, std::uint64_t size)
{
    // The reason names the file itself because whatOf returns it alone for this kind.
    return SmfError(
        SmfError::Kind::NoMemory, file, "not enough memory to read " + file + " (" + sizeText(size) + ")", 0);
}

} // namespace smf
