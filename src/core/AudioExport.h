#pragma once
// Songs rendered offline into sound files: their titles, the names the files get, and the render of
// many at once on every core, one song a core. Runs on the caller's thread and the workers it starts;
// the callbacks come from the workers, one at a time.

#include "sequencer/AudioFile.h"
#include "sequencer/SequencerDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seq {
class OfflineEngine;
struct RenderOptions;
}

namespace jukebox {

class LoudnessCache;

/// A title's bytes as the UTF-8 a tag holds: as they are when they are UTF-8, else read as Latin-1
/// (the windows' rule for showing them).
std::string tagText(std::string_view bytes);

/// The title a MIDI file is exported under: its own track name, else the one its file name stands
/// for; as UTF-8. A file that cannot be read gets the title of its name.
std::string exportTitle(const std::string& midiPath);

/// The file name of the index-th (from 0) of count exported songs: its number in the order given,
/// padded to the width of count (at least two digits), a space, and the title made safe for any
/// file system a phone or a player takes (no '/', no leading '.', none of \ : * ? " < > |, no
/// control characters, at most 120 bytes, never a split UTF-8 character), then the extension.
std::string exportFileName(
    std::string_view title, std::size_t index, std::size_t count, seq::AudioFormat format);

/// The gain that brings the song, rendered on the engine with options' settings, to targetLufs: its
/// loudness from the cache when it holds the song for that SoundFont and those settings, else
/// measured by rendering the song (and then kept in the cache).
double levellingGainFor(const std::string& midiPath, seq::OfflineEngine& engine,
    const seq::RenderOptions& options, double targetLufs, LoudnessCache* cache);

/// path when no file of that name is there, else the first of "NAME (2).EXT", "NAME (3).EXT"... that is
/// free: an export beside earlier ones never takes their place.
std::string unusedPath(const std::string& path);

/// Makes the folder an export writes into (and its parents) when it is not there, and makes sure a file
/// can be created in it; std::runtime_error naming the folder and the reason when not.
void prepareExportFolder(const std::string& folder);

/// One song to render.
struct ExportJob {
    std::string midiPath;
    std::string title; ///< UTF-8, the file's title tag
    std::string outPath;
    std::optional<seq::PlaySettings> settings; ///< when set, in place of the options' own
};

struct ExportOptions {
    seq::AudioFormat format = seq::AudioFormat::Wav;
    seq::PlaySettings settings; ///< tempo, key, mutes and solos
    seq::LoopSettings loops; ///< how a song's loop plays (never for ever)
    std::optional<double> levelLufs; ///< when set, each song is brought to this integrated loudness
    LoudnessCache* loudnessCache = nullptr; ///< when set, where measured loudness is looked up and kept
    unsigned threads = 0; ///< 0: one per core
    const std::atomic<bool>* cancel = nullptr; ///< when set and true, no song is begun or finished
    /// May be empty: called as a job's song is begun (by its index), from its worker, one at a time.
    std::function<void(std::size_t)> started;
};

/// What became of one song: the frames written, or the reason it was not.
struct ExportOutcome {
    bool done = false;
    bool cancelled = false; ///< not done because of the cancel, not of a fault
    std::int64_t frames = 0;
    double gain = 1.0; ///< the levelling gain it was rendered with
    std::string error; ///< names the file
};

/// Renders each job into its file (the longest songs first) on the SoundFont (the first of soundFonts that
/// loads; a worker that can load none fails its songs with the reason), several at once. finished (may be
/// empty) is called as each song ends, done or not. Returns each job's outcome, in the order given; songs a
/// cancel stopped are not done and leave no file.
std::vector<ExportOutcome> exportSongs(const std::vector<ExportJob>& jobs,
    const std::vector<std::string>& soundFonts, const ExportOptions& options,
    const std::function<void(std::size_t, const ExportOutcome&)>& finished = {});

} // namespace jukebox
