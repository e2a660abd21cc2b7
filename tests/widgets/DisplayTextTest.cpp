// The shown text of bytes as a QString: every character of the core's rule arrives as it is.

#include "services/QtDisplayText.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayTextTest, KeepsEveryCharacterOfTheRule)
{
    EXPECT_EQ(jukebox::displayText("Caf\xC3\xA9"), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(jukebox::displayText("Caf\xE9"), QString::fromLatin1("Caf\xE9"));
    // Characters that Qt's UTF-16 reading takes for byte order marks stay characters.
    EXPECT_EQ(jukebox::displayText("\xEF\xBF\xBE"
                                   "ab")
                  .toStdU16String(),
        u"\uFFFEab");
    EXPECT_EQ(jukebox::displayText("\xEF\xBB\xBF\xEF\xBB\xBF"
                                   "ab")
                  .toStdU16String(),
        u"\uFEFFab");
    EXPECT_EQ(jukebox::displayText(std::string("a\0b", 3)).size(), 3);
}

} // namespace
