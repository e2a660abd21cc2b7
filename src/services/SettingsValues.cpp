/*
 * Turns stored settings into checked values: each reader converts the text, tests it and gives the
 * caller's fallback when a test fails.
 */
#include "services/SettingsValues.h"

#include <QSettings>

#include <cmath>

namespace jukebox {

bool readBool(const QSettings& settings, const QString& key, bool fallback)
{
    // A missing key becomes an empty text, which matches neither pair and ends at the fallback.
    const QString text = settings.value(key).toString().toLower();
    if (text == QStringLiteral("true") || text == QStringLiteral("1"))
        return true;
    if (text == QStringLiteral("false") || text == QStringLiteral("0"))
        return false;
    return fallback;
}

int readInt(const QSettings& settings, const QString& key, int fallback, int low, int high)
{
    bool ok = false;
    const qlonglong value = settings.value(key).toLongLong(&ok);
    // Out of range means the fallback, not the nearest bound: 150 for 0 to 100 does not become
    // 100.
    return ok && value >= low && value <= high ? int(value) : fallback;
}

double readDouble(const QSettings& settings, const QString& key, double fallback, double low, double high)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // Qt parses "inf" and "nan" as numbers with ok set, hence the test for finite.
    return ok && std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

} // namespace jukebox
