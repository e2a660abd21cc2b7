#pragma once
// What the settings file keeps of how songs play: the loop setting (for every song, or for one),
// and the tempo, key, mutes, solos and loop setting a user asked to remember for one song, found
// by the song's file name and size. A value edited by hand into anything is its default.

#include "sequencer/LoopPlan.h"
#include "sequencer/SequencerDevice.h"

#include <QString>

#include <optional>

class QSettings;

namespace jukebox {

/// How one song plays.
struct SongValues {
    seq::PlaySettings play;
    seq::LoopSettings loops;
    bool operator==(const SongValues&) const = default;
};

/// The settings group a song's values are kept in: its file name's bytes in hexadecimal (the INI
/// file's keys keep no case and no '/') and its size in bytes. Empty when the file's size cannot
/// be read.
QString songGroup(const QString& path);

/// The loop setting in the keys under prefix ("practice/" or a song's group and "/").
seq::LoopSettings readLoops(const QSettings& settings, const QString& prefix);
void writeLoops(QSettings& settings, const QString& prefix, const seq::LoopSettings& loops);

/// A song's remembered values; none when it has none.
std::optional<SongValues> readSong(const QSettings& settings, const QString& group);
/// Keeps a song's values (its file name beside them, for a reader of the file).
void writeSong(QSettings& settings, const QString& group, const QString& fileName, const SongValues& values);
/// Forgets a song's values.
void forgetSong(QSettings& settings, const QString& group);

} // namespace jukebox
