/*
 * Stores and restores how songs play, as plain keys in a QSettings file. songGroup turns a path
 * into a group name, and the song functions work on the keys in that group, with a "remember" flag
 * deciding whether the rest counts. The loop functions take a bare prefix instead, so the same
 * code serves a song's group and any other place. Numbers are checked on reading, not on writing.
 */
#include "services/SongMemory.h"

#include "services/SettingsValues.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace jukebox {

namespace {

    const QString kLoops = QStringLiteral("loops");
    const QString kLoopTimes = QStringLiteral("loopTimes");
    const QString kFadeSeconds = QStringLiteral("fadeSeconds");

    const char* modeName(seq::LoopMode mode)
    {
        switch (mode) {
        case seq::LoopMode::Times:
            return "times";
        case seq::LoopMode::Forever:
            return "forever";
        case seq::LoopMode::AsFile:
            break;
        }
        // AsFile leaves the switch by its break and gets its name here, as would a value outside
        // the enumeration.
        return "file";
    }

} // namespace

QString songGroup(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // The folder is left out, so a moved song keeps its values, and files of the same name and
    // size share them. A file "a.mid" of 1234 bytes gives "songs/612e6d6964-1234".
    return QStringLiteral("songs/") + QString::fromLatin1(QFile::encodeName(info.fileName()).toHex())
        + QStringLiteral("-") + QString::number(info.size());
}

seq::LoopSettings readLoops(const QSettings& settings, const QString& prefix)
{
    seq::LoopSettings loops;
    const QString mode = settings.value(prefix + kLoops).toString();
    // Comparing with the names writeLoops stores keeps reading and writing in step. An unknown or
    // missing text matches none and leaves the default mode.
    for (const seq::LoopMode m : { seq::LoopMode::AsFile, seq::LoopMode::Times, seq::LoopMode::Forever })
        if (mode == QLatin1String(modeName(m)))
            loops.mode = m;
    loops.times = readInt(settings, prefix + kLoopTimes, loops.times, seq::kMinLoopTimes, seq::kMaxLoopTimes);
    // Fallback and bounds are turned into seconds to match the stored unit, and the checked result
    // goes back to milliseconds, so it cannot exceed kMaxFadeMillis.
    loops.fadeMillis
        = readInt(settings, prefix + kFadeSeconds, loops.fadeMillis / 1000, 0, seq::kMaxFadeMillis / 1000)
        * 1000;
    return loops;
}

void writeLoops(QSettings& settings, const QString& prefix, const seq::LoopSettings& loops)
{
    settings.setValue(prefix + kLoops, QString::fromLatin1(modeName(loops.mode)));
    settings.setValue(prefix + kLoopTimes, loops.times);
    // The division drops any part of a second: 2500 is stored as 2 and would come back as 2000.
    settings.setValue(prefix + kFadeSeconds, loops.fadeMillis / 1000);
}

std::optional<SongValues> readSong(const QSettings& settings, const QString& group)
{
    const QString at = group + QStringLiteral("/");
    // songGroup gives an empty group for a file that does not exist, which counts as nothing
    // remembered. The flag must be true before any other key is looked at.
    if (group.isEmpty() || !readBool(settings, at + QStringLiteral("remember"), false))
        return std::nullopt;
    SongValues values;
    seq::PlaySettings& play = values.play;
    play.tempoPercent
        = readInt(settings, at + QStringLiteral("tempo"), 100, seq::kMinTempoPercent, seq::kMaxTempoPercent);
    play.transpose
        = readInt(settings, at + QStringLiteral("transpose"), 0, -seq::kMaxTranspose, seq::kMaxTranspose);
    // The bounds are those of sixteen bits, so the cast loses nothing: 65535 is kept, while 65536
    // falls back to 0.
    play.muted = std::uint16_t(readInt(settings, at + QStringLiteral("muted"), 0, 0, 0xFFFF));
    play.solo = std::uint16_t(readInt(settings, at + QStringLiteral("solo"), 0, 0, 0xFFFF));
    values.loops = readLoops(settings, at);
    return values;
}

void writeSong(QSettings& settings, const QString& group, const QString& fileName, const SongValues& values)
{
    const QString at = group + QStringLiteral("/");
    settings.setValue(at + QStringLiteral("remember"), true);
    settings.setValue(at + QStringLiteral("file"), fileName);
    settings.setValue(at + QStringLiteral("tempo"), values.play.tempoPercent);
    settings.setValue(at + QStringLiteral("transpose"), values.play.transpose);
    settings.setValue(at + QStringLiteral("muted"), int(values.play.muted));
    settings.setValue(at + QStringLiteral("solo"), int(values.play.solo));
    writeLoops(settings, at, values.loops);
}

void forgetSong(QSettings& settings, const QString& group)
{
    // Removes the keys under the group too, the "remember" flag among them, so readSong then finds
    // nothing.
    settings.remove(group);
}

} // namespace jukebox
