#pragma once
// The sound as the user chose it, and how it is remembered in the settings file: the output, the
// volume, the synthesizer's loudness and effects, the SoundFont for the next start, whether the
// songs' loudness is evened out, how a song's start resets the sound module and whether a song's
// own SoundFont plays it.

#include "sequencer/Loudness.h"
#include "sequencer/MidiSystem.h"

#include <QString>

class QSettings;

namespace jukebox {

/// What the user chose; the defaults are the program's sound before any choice.
struct SoundChoices {
    /// The volume when nothing was chosen: the synthesizer as loud as its loudness, a port's master
    /// volume full, so the sound is what it was before there was a volume.
    static constexpr int kDefaultVolume = 100;
    /// FluidSynth takes gains up to 10; beyond 2 every song clips.
    static constexpr double kMaxLoudness = 2.0;

    /// A port's label ("JACK: client:port", "ALSA: name 128:0"); empty: the built-in synthesizer.
    QString output;
    /// Channel volume (controller 7) scaled on each channel instead of the universal master volume
    /// SysEx, for outside synthesizers that ignore the latter.
    bool channelVolume = false;
    /// A SoundFont file for the next start; empty: the MIDI folder's own, else the system's.
    QString soundFont;
    /// The built-in synthesizer's gain at full volume (FluidSynth's own default 0.2).
    double loudness = 0.2;
    bool reverb = true;
    bool chorus = true;
    /// 0-100 %.
    int volume = kDefaultVolume;
    /// "Reset before each song": how each song's start resets the sound module.
    seq::ResetMode resetMode = seq::ResetMode::FromSong;
    /// A SoundFont beside a song by its name plays it, above the main one.
    bool songSoundFonts = true;
    /// Each song the built-in synthesizer plays brought to levellingTarget once it has been measured.
    bool levelling = true;
    /// ReplayGain 2's reference, and the bounds a hand-edited target is held to.
    static constexpr double kDefaultTarget = seq::kDefaultTargetLufs;
    static constexpr double kLowestTarget = -40.0;
    static constexpr double kHighestTarget = -6.0;
    /// In LUFS, as EBU R128 measures it; only in the settings file.
    double levellingTarget = kDefaultTarget;

    bool operator==(const SoundChoices&) const = default;
};

/// The choices as remembered in settings; a missing or broken value means its default.
SoundChoices readSoundChoices(const QSettings& settings);
void writeSoundChoices(QSettings& settings, const SoundChoices& choices);

} // namespace jukebox
