#pragma once
// One export of a list's songs to sound files, off the window's thread. A thread of its own makes the
// folder, finds each song's file, SoundFont and free name (all of it disk work) and hands the songs to
// exportSongs, whose workers render them one a core at a lower priority than the program's other
// threads, so that a song playing meanwhile keeps its sound. What they report reaches the thread that
// made this object (the window's) as queued calls; that thread never waits: cancel() only sets a flag.

#include "core/AudioExport.h"
#include "sequencer/AudioFile.h"
#include "sequencer/SequencerDevice.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace jukebox {

/// One entry of a list to export.
struct ExportSong {
    std::string title; ///< as the list shows it (UTF-8 or Latin-1): the file's name and title tag
    std::string fileName; ///< as the list keeps it: a file of the MIDI folders
    std::size_t place = 0; ///< its place in the list, from 0: the number its file name starts with
};

/// What to export, and how.
struct ExportRequest {
    std::vector<ExportSong> songs;
    std::size_t listCount = 0; ///< entries of the whole list: the numbers are padded to its width
    std::string folder; ///< where the files go; made when missing
    std::string exeDir; ///< the program folder, whose MIDI folders hold the songs and a SoundFont
    std::string chosenSoundFont; ///< the SoundFont the user chose, tried first; empty: the folders' rule
    seq::AudioFormat format = seq::AudioFormat::Flac;
    seq::PlaySettings settings; ///< tempo and key for every song
    /// The song the player has open and its own mutes and solos, which the player keeps for it alone.
    std::string openSongPath;
    seq::PlaySettings openSongSettings;
    bool replace = false; ///< false: a name already taken gets the next free number, " (2)"...
    unsigned threads = 0; ///< 0: one per core
};

class ExportRun : public QObject {
    Q_OBJECT

public:
    explicit ExportRun(ExportRequest request, QObject* parent = nullptr);
    /// Cancels and waits for the workers, which stop within a block of sound.
    ~ExportRun() override;
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    /// Starts the thread; returns at once.
    void start();
    /// Stops the export: no song is begun, the songs being written are dropped, the files already
    /// whole stay. ended() follows.
    void cancel();
    bool running() const { return running_; }
    bool cancelled() const { return cancel_.load(); }

    const ExportRequest& request() const { return request_; }
    /// Each song's outcome (in the request's order) as far as reported.
    const std::vector<ExportOutcome>& outcomes() const { return outcomes_; }
    /// The songs written so far.
    std::size_t written() const { return written_; }
    /// The songs that ended, written or not.
    std::size_t ended() const { return ended_; }
    /// The songs begun and not yet ended, in the list's order.
    std::vector<std::size_t> inProgress() const;
    /// Why no song could be exported (the folder), empty when that was not so.
    const QString& failure() const { return failure_; }

signals:
    /// A song was begun or ended: the counts changed.
    void progressed();
    /// Every song ended (or the folder failed, or the cancel came): nothing more is reported.
    void finished();

private:
    void work();
    void songStarted(std::size_t song);
    void songEnded(std::size_t song, const ExportOutcome& outcome);
    void workEnded(const QString& failure);

    ExportRequest request_;
    std::atomic<bool> cancel_ { false };
    std::thread thread_;
    // The window's thread's, written by the queued calls alone.
    std::vector<ExportOutcome> outcomes_;
    std::vector<bool> begun_;
    std::size_t written_ = 0;
    std::size_t ended_ = 0;
    bool running_ = false;
    QString failure_;
};

} // namespace jukebox
