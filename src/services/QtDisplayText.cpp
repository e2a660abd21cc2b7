#include "services/QtDisplayText.h"

#include "core/DisplayText.h"

namespace jukebox {

QString displayText(const std::string& bytes)
{
    const std::u16string text = displayUtf16(bytes);
    // Copied as they are: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte
    // order mark and drop it or swap every character.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

} // namespace jukebox
