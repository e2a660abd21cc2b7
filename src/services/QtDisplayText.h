#pragma once
// The text a window shows for bytes of the core (titles, file names, error texts), by the core's
// UTF-8/Latin-1 rule.

#include <QString>

#include <string>

namespace jukebox {

/// The text shown for bytes: UTF-8 when they are valid UTF-8, else Latin-1 (every byte a character).
QString displayText(const std::string& bytes);

} // namespace jukebox
