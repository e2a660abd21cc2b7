#pragma once
// Values read from the settings file, which a user may have edited by hand to hold anything: each
// value is taken whole and in its range, or its default is.

#include <QString>

class QSettings;

namespace jukebox {

/// "true"/"1" or "false"/"0" (any case); else fallback.
bool readBool(const QSettings& settings, const QString& key, bool fallback);
/// A whole number from low to high; else fallback. Read as 64 bits, so that a value far out of range
/// cannot wrap into it.
int readInt(const QSettings& settings, const QString& key, int fallback, int low, int high);
/// A finite number from low to high; else fallback.
double readDouble(const QSettings& settings, const QString& key, double fallback, double low, double high);

} // namespace jukebox
