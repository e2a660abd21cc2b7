#include "core/TrackTitles.h"

#include "core/DisplayText.h"
#include "core/ProgramPaths.h"
#include "smf/Lyrics.h"
#include "smf/MidiFile.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace jukebox {

namespace {

    constexpr std::uint8_t kSequenceName = 0x03;

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
    }

    std::string trimmed(std::string_view text)
    {
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

    bool isPrintable(char16_t c)
    {
        return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xFFFD && c != 0x2028 && c != 0x2029;
    }

    // Names sequencers and editors give a track nobody named; a number may follow them.
    bool isGenericName(const std::string& name)
    {
        static constexpr std::array<std::string_view, 12> kGeneric = { "", "untitled", "unnamed", "noname",
            "no name", "track", "new track", "tempo track", "sequence", "midi", "midi track", "song" };
        std::string word = asciiLower(name);
        while (!word.empty()
            && ((word.back() >= '0' && word.back() <= '9') || word.back() == '#' || word.back() == '-'
                || word.back() == '_' || word.back() == '.' || isBlank(word.back())))
            word.pop_back();
        return std::find(kGeneric.begin(), kGeneric.end(), word) != kGeneric.end();
    }

    // A name as a title: trimmed, when it is printable as the windows decode it and not a default.
    std::string titleOf(std::string_view text)
    {
        const std::string name = trimmed(text);
        const std::u16string shown = displayUtf16(name);
        if (!std::all_of(shown.begin(), shown.end(), isPrintable) || isGenericName(name))
            return {};
        return name;
    }

} // namespace

std::string ownTrackName(const smf::MidiFile& file)
{
    const auto named = std::find_if(file.events.begin(), file.events.end(),
        [](const smf::Event& e) { return e.track == 0 && e.status == 0xFF && e.metaType == kSequenceName; });
    if (named == file.events.end())
        return {};
    const auto payload = file.payloadOf(*named);
    return titleOf(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

std::string karaokeTitle(const smf::MidiFile& file, bool karaokeName)
{
    const smf::Lyrics words = smf::readLyrics(file, karaokeName);
    for (const smf::InfoLine& line : words.info) {
        if (line.kind != 'T')
            continue;
        // The first "@T" is the song's title; the ones after it name who sang and who made the file.
        return titleOf(line.text);
    }
    return {};
}

std::string titleFromFileName(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    std::replace(stem.begin(), stem.end(), '_', ' ');
    stem = trimmed(stem);
    return stem.empty() ? fileName : stem;
}

std::string newTrackTitle(const smf::MidiFile& file, const std::string& fileName)
{
    // A karaoke file's track name is most often the words' track ("Words", "Soft Karaoke").
    std::string title = karaokeTitle(file, smf::isKaraokeName(fileName));
    if (title.empty())
        title = ownTrackName(file);
    if (title.empty())
        title = titleFromFileName(fileName);
    return title;
}

} // namespace jukebox
