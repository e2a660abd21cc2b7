// work() runs on the export's own thread and, through exportSongs, on its workers; everything else on
// the thread that made the object (the window's).
#include "services/ExportRun.h"

#include "core/ProgramPaths.h"
#include "sequencer/SoundFont.h"
#include "services/QtDisplayText.h"

#include <QMetaObject>

#include <exception>
#include <filesystem>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace jukebox {

namespace {

    // The SoundFonts the player tries, in its order: the one chosen, the user's MIDI folder's own, then
    // the program folder's rule (its own, then the system's).
    std::vector<std::string> soundFontsOf(const ExportRequest& request)
    {
        return seq::soundFontCandidates(
            soundFontFolder(midiFolders(request.exeDir)), request.chosenSoundFont);
    }

} // namespace

// The member order matters: request_ is declared first, so the sizes below are read from the
// moved-in request, not from the emptied parameter. Both vectors get one slot per song up front,
// so the queued calls can index them directly.
ExportRun::ExportRun(ExportRequest request, QObject* parent)
    : QObject(parent)
    , request_(std::move(request))
    , outcomes_(request_.songs.size())
    , begun_(request_.songs.size(), false)
{
}

ExportRun::~ExportRun()
{
    cancel_ = true;
    // The thread reads request_ and cancel_ through this, so it has to end before the members go.
    // A std::thread destroyed while still joinable would terminate the program.
    if (thread_.joinable())
        thread_.join();
}

void ExportRun::start()
{
    running_ = true;
    // Needs thread_ not to be joinable: assigning over a running thread terminates the program.
    // workEnded() joins it, so a later start is possible only after that.
    thread_ = std::thread([this] { work(); });
}

void ExportRun::cancel()
{
    cancel_ = true;
}

std::vector<std::size_t> ExportRun::inProgress() const
{
    std::vector<std::size_t> songs;
    // A song that was missing is never begun, and one that failed has an error text, so neither is
    // listed.
    for (std::size_t i = 0; i < begun_.size(); ++i)
        if (begun_[i] && !outcomes_[i].done && outcomes_[i].error.empty())
            songs.push_back(i);
    return songs;
}

void ExportRun::work()
{
    // Inherited by the workers exportSongs starts from here: the player's threads come first.
    ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    // An exception that left the thread's function would terminate the program, so it is turned
    // into a failure text for workEnded().
    try {
        prepareExportFolder(request_.folder);
        const std::vector<std::string> soundFonts = soundFontsOf(request_);
        const MidiFolders folders = midiFolders(request_.exeDir);
        std::vector<ExportJob> jobs;
        // Missing songs get no job, so job and song numbers drift apart: with songs 0, 1 and 2 and
        // song 1 missing, this holds {0, 2}, and a report on job 1 is about song 2.
        std::vector<std::size_t> songOfJob;
        for (std::size_t i = 0; i < request_.songs.size(); ++i) {
            const ExportSong& song = request_.songs[i];
            const TrackFile file = findTrackFile(folders, song.fileName);
            if (!isPlainFileName(song.fileName) || !file.exists) {
                ExportOutcome missing;
                missing.error = file.path
                    + (isPlainFileName(song.fileName) ? ": the file is missing"
                                                      : ": not a file of the MIDI folder");
                // The index and outcome are captured by value, since the call runs later in the
                // object's thread, when this pass of the loop is over.
                QMetaObject::invokeMethod(
                    this, [this, i, missing] { songEnded(i, missing); }, Qt::QueuedConnection);
                continue;
            }
            const std::string name
                = exportFileName(song.title, song.place, request_.listCount, request_.format);
            std::string out = (std::filesystem::path(request_.folder) / name).string();
            if (!request_.replace)
                out = unusedPath(out);
            ExportJob job { file.path, tagText(song.title), out, {} };
            if (file.path == request_.openSongPath)
                job.settings = request_.openSongSettings;
            jobs.push_back(std::move(job));
            songOfJob.push_back(i);
        }
        ExportOptions options;
        options.format = request_.format;
        options.settings = request_.settings;
        options.resetMode = request_.resetMode;
        options.songSoundFonts = request_.songSoundFonts;
        options.threads = request_.threads;
        options.cancel = &cancel_;
        // songOfJob is a local held by reference, so it is looked up here, in the calling thread;
        // only the song number travels with the queued call.
        options.started = [this, &songOfJob](std::size_t job) {
            const std::size_t song = songOfJob[job];
            QMetaObject::invokeMethod(
                this, [this, song] { songStarted(song); }, Qt::QueuedConnection);
        };
        exportSongs(
            jobs, soundFonts, options, [this, &songOfJob](std::size_t job, const ExportOutcome& outcome) {
                const std::size_t song = songOfJob[job];
                QMetaObject::invokeMethod(
                    this, [this, song, outcome] { songEnded(song, outcome); }, Qt::QueuedConnection);
            });
        // Posted last, so it is delivered after the song reports already queued for this object.
        QMetaObject::invokeMethod(
            this, [this] { workEnded({}); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        const QString failure = displayText(e.what());
        QMetaObject::invokeMethod(
            this, [this, failure] { workEnded(failure); }, Qt::QueuedConnection);
    }
}

void ExportRun::songStarted(std::size_t song)
{
    begun_[song] = true;
    emit progressed();
}

void ExportRun::songEnded(std::size_t song, const ExportOutcome& outcome)
{
    outcomes_[song] = outcome;
    ++ended_;
    // done adds 1 or 0: of three songs with one missing and two written, ended_ reaches 3 and
    // written_ 2.
    written_ += outcome.done;
    emit progressed();
}

void ExportRun::workEnded(const QString& failure)
{
    if (thread_.joinable())
        thread_.join(); // its last act was to queue this call
    // Set before the signal, so that a slot of finished() sees the final state.
    running_ = false;
    failure_ = failure;
    emit finished();
}

} // namespace jukebox
