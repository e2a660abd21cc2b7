/*
 * Turns a failure's kind, file, reason and offset into an SmfError whose what() is a finished
 * message, while the parts are kept separately. The constructor gets its text from whatOf;
 * tooLarge and notEnoughMemory only choose the kind and word the reason, with sizes made readable
 * by sizeText.
 */
#include "ByteCursor.h"
#include "smf/MidiFile.h"

#include <cstdio>

namespace smf {

namespace {

    std::string whatOf(
        SmfError::Kind kind, const std::string& file, const std::string& reason, std::size_t offset)
    {
        using Kind = SmfError::Kind;
        switch (kind) {
        case Kind::NoMemory:
            // The reason notEnoughMemory writes already names the file, so no prefix is added.
            return reason;
        case Kind::Io:
        case Kind::TooLarge:
            return file + ": " + reason;
        default:
            return file + ": " + reason + " (offset " + std::to_string(offset) + ")";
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
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
        char text[32];
        // A value that is exactly whole prints without a decimal: 2048 bytes gives "2 KiB", 1536
        // bytes "1.5 KiB".
        std::snprintf(text, sizeof text, value == static_cast<std::uint64_t>(value) ? "%.0f %s" : "%.1f %s",
            value, units[unit]);
        return text;
    }

} // namespace

// The base class is initialised first, so whatOf reads file and reason before the members below
// move them away.
SmfError::SmfError(Kind kind, std::string file, std::string reason, std::size_t offset)
    : std::runtime_error(whatOf(kind, file, reason, offset))
    , kind_(kind)
    , file_(std::move(file))
    , reason_(std::move(reason))
    , offset_(offset)
{
}

namespace detail {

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
    return SmfError(
        SmfError::Kind::NoMemory, file, "not enough memory to read " + file + " (" + sizeText(size) + ")", 0);
}

} // namespace smf
