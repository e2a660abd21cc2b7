/*
 * Maps a SoundChoices to and from the "sound/" keys of a settings file. Reading starts from the
 * struct's own defaults and replaces each one only with a value that passes its check, so a
 * damaged entry costs that one choice and not the others. Writing stores the whole set, and both
 * directions share the key names below.
 */
#include "services/SoundChoices.h"

#include "sequencer/MidiPorts.h"
#include "services/SettingsValues.h"

#include <QSettings>

namespace jukebox {

namespace {

    const QString kOutputKey = QStringLiteral("sound/output");
    const QString kChannelVolumeKey = QStringLiteral("sound/channelVolume");
    const QString kSoundFontKey = QStringLiteral("sound/soundFont");
    const QString kLoudnessKey = QStringLiteral("sound/loudness");
    const QString kReverbKey = QStringLiteral("sound/reverb");
    const QString kChorusKey = QStringLiteral("sound/chorus");
    const QString kVolumeKey = QStringLiteral("sound/volume");
    const QString kResetKey = QStringLiteral("sound/resetBeforeEachSong");
    const QString kSongSoundFontsKey = QStringLiteral("sound/songSoundFonts");
    const QString kLevellingKey = QStringLiteral("sound/evenLoudness");
    const QString kTargetKey = QStringLiteral("sound/loudnessTarget");

} // namespace

SoundChoices readSoundChoices(const QSettings& settings)
{
    SoundChoices c;
    const QString output = settings.value(kOutputKey).toString();
    // Only the label's form is checked here, not whether the port is there. SoundControl::openPort
    // dereferences what fromLabel gives for this label, so one that does not parse must stay out;
    // output is then left empty.
    if (seq::MidiPort::fromLabel(output.toStdString()))
        c.output = output;
    c.channelVolume = readBool(settings, kChannelVolumeKey, c.channelVolume);
    // Taken unchecked; a missing key gives an empty path, which is also the default.
    c.soundFont = settings.value(kSoundFontKey).toString();
    // A loudness out of range is not clamped as in SoundControl::setSynthSound: 3.0 here gives the
    // default 0.2, not 2.0.
    c.loudness = readDouble(settings, kLoudnessKey, c.loudness, 0.0, SoundChoices::kMaxLoudness);
    c.reverb = readBool(settings, kReverbKey, c.reverb);
    c.chorus = readBool(settings, kChorusKey, c.chorus);
    c.volume = readInt(settings, kVolumeKey, c.volume, 0, 100);
    // A name that resetModeNamed does not know yields no value, and the default mode stays.
    c.resetMode
        = seq::resetModeNamed(settings.value(kResetKey).toString().toStdString()).value_or(c.resetMode);
    c.songSoundFonts = readBool(settings, kSongSoundFontsKey, c.songSoundFonts);
    c.levelling = readBool(settings, kLevellingKey, c.levelling);
    c.levellingTarget = readDouble(
        settings, kTargetKey, c.levellingTarget, SoundChoices::kLowestTarget, SoundChoices::kHighestTarget);
    return c;
}

// Choices still at their default are written too, so once this has run, a changed default in the
// struct no longer reaches that settings file.
void writeSoundChoices(QSettings& settings, const SoundChoices& c)
{
    settings.setValue(kOutputKey, c.output);
    settings.setValue(kChannelVolumeKey, c.channelVolume);
    settings.setValue(kSoundFontKey, c.soundFont);
    settings.setValue(kLoudnessKey, c.loudness);
    settings.setValue(kReverbKey, c.reverb);
    settings.setValue(kChorusKey, c.chorus);
    settings.setValue(kVolumeKey, c.volume);
    // Stored by name, so the file does not depend on the enumeration's numbers; resetModeNamed
    // must know each name written here.
    settings.setValue(kResetKey, QString::fromLatin1(seq::resetModeName(c.resetMode)));
    settings.setValue(kSongSoundFontsKey, c.songSoundFonts);
    settings.setValue(kLevellingKey, c.levelling);
    settings.setValue(kTargetKey, c.levellingTarget);
}

} // namespace jukebox
