// The rule by which bytes become shown characters: UTF-8 when the whole text is well-formed UTF-8,
// else every byte one Latin-1 character, so that no byte is ever lost or replaced.

#include "core/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DisplayCase {
    const char* name;
    std::string bytes;
    std::u16string shown;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayTextTest, ShowsUtf8ElseLatin1)
{
    EXPECT_EQ(jukebox::displayUtf16(GetParam().bytes), GetParam().shown);
}

const DisplayCase displayCases[] = {
    { "Empty", "", u"" },
    { "Ascii", "Track 1", u"Track 1" },
    { "Utf8", "Caf\xC3\xA9 \xE2\x82\xAC", u"Caf\u00E9 \u20AC" },
    { "BeyondTheBasicPlaneAsASurrogatePair", "\xF0\x9F\x8E\xB5!", u"\U0001F3B5!" },
    { "Latin1", "Caf\xE9", u"Caf\u00E9" },
    // One bad sequence anywhere makes the whole text Latin-1, the good sequences included.
    { "MixedIsLatin1", "\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9" },
    { "OverlongIsNotUtf8", "\xC0\x80", u"\u00C0\u0080" },
    { "SurrogateIsNotUtf8", "\xED\xA0\x80", u"\u00ED\u00A0\u0080" },
    { "AboveTheLastCodePointIsNotUtf8", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080" },
    { "CutSequenceIsNotUtf8", "ab\xE2\x82", u"ab\u00E2\u0082" },
    { "NoncharacterIsUtf8", "\xEF\xBF\xBE", u"\uFFFE" },
    { "LeadingByteOrderMarkNotShown", "\xEF\xBB\xBFTitle", u"Title" },
    { "OnlyTheFirstByteOrderMarkGoes", "\xEF\xBB\xBF\xEF\xBB\xBFx", u"\uFEFFx" },
    { "ByteOrderMarkInsideStays", "a\xEF\xBB\xBF", u"a\uFEFF" },
    { "ByteOrderMarkBeforeLatin1IsLatin1Too", "\xEF\xBB\xBF\xE9", u"\u00EF\u00BB\u00BF\u00E9" },
    { "NulByteKept", std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
};

INSTANTIATE_TEST_SUITE_P(Bytes, DisplayTextTest, ::testing::ValuesIn(displayCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
