#include "windows/AddFiles.h"

#include "core/AddToCatalogue.h"
#include "core/AddedTracks.h"
#include "core/EntryText.h"
#include "core/ProgramPaths.h"
#include "services/ErrorHandler.h"
#include "services/LocalFile.h"
#include "services/MessageBox.h"
#include "services/QtDisplayText.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <utility>

namespace jukebox {

namespace {

    struct Request {
        std::vector<std::string> paths; ///< local paths' bytes
        AddTarget target;
    };

    FileDialogHook& fileDialogHook()
    {
        static FileDialogHook hook;
        return hook;
    }

    // What the files that could not be added have to say, in one box however many they are (Open
    // With thirty missing files would otherwise ask for thirty OKs in a row): one file's text as it
    // stands, several under a count, the first few of them named.
    QString oneWarningFor(const std::vector<std::string>& texts)
    {
        constexpr std::size_t kNamed = 10;
        if (texts.size() == 1)
            return displayText(texts.front());
        QString text = QStringLiteral("%1 of the files given could not be added:").arg(texts.size());
        for (std::size_t i = 0; i < texts.size() && i < kNamed; ++i)
            text += QStringLiteral("\n\n") + displayText(texts[i]);
        if (texts.size() > kNamed)
            text += QStringLiteral("\n\n... and %1 more.").arg(texts.size() - kNamed);
        return text;
    }

    std::vector<std::string> localPaths(const QStringList& paths)
    {
        std::vector<std::string> local;
        for (const QString& path : paths)
            local.push_back(QFile::encodeName(path).toStdString());
        return local;
    }

    // Into the catalogue, read apart from the preview's device, which may be playing what the user
    // chose to hear: adding neither stops it nor swaps it for another file. Also into the added list
    // (so that a start from the personal list file lists them too).
    AddReport addAndRemember(
        AddingLists& lists, const std::vector<std::string>& paths, const AddCallbacks& callbacks)
    {
        AddReport report
            = addToCatalogue(lists.catalogueTitles, lists.catalogueFiles, paths, ::ExeDir, callbacks);
        // Listed in the catalogue for this run whatever happens next: a list that cannot be saved
        // costs a warning, and the next start without it would not list them.
        try {
            rememberAddedTracks(report.tracks, midiFolders(::ExeDir).own);
        } catch (const std::exception& e) {
            if (callbacks.warn)
                callbacks.warn(
                    std::string("The added files could not be kept for the next start: ") + e.what());
        }
        return report;
    }

    // Onto the end of the play list (the composer's, its file names and the main window's, as entry
    // texts) and of the personal list file when there is one; the main window's count and total
    // time brought up to date.
    void appendToPlayList(AddingLists& lists, const std::vector<CatalogueTrack>& tracks)
    {
        // Without this a personal list file, which the next start's play list comes from, would not
        // have them.
        try {
            appendToPersonalList(tracks, midiFolders(::ExeDir).own);
        } catch (const std::exception& e) {
            showWarning(Form1,
                displayText(
                    std::string("The added files could not be kept in your play list for the next start: ")
                    + e.what()));
        }
        for (const CatalogueTrack& track : tracks) {
            const std::string entry = entryText(track.lengthMillis, track.title);
            lists.playListEntries.add(entry);
            lists.playListFiles.add(track.fileName);
            lists.mainPlayList.add(entry);
            lists.playListMillis += track.lengthMillis;
        }
        Form1->showTrackCount(lists.mainPlayList.count());
        Form1->showTotalTime(totalTimeText(lists.playListMillis));
    }

    void run(const Request& request)
    {
        if (!Form1 || !Form2)
            return;
        // The composer's own lists are being edited while it is open: the play list waits for its Ok.
        const bool composerOpen = Form2->isVisible();
        QWidget* parent = windowInFront(composerOpen ? static_cast<QWidget*>(Form2) : Form1);

        QProgressDialog progress(QStringLiteral("Adding files..."), QStringLiteral("Cancel"), 0, 1, parent);
        progress.setWindowTitle(QStringLiteral("Adding files"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoReset(false);
        AddCallbacks callbacks;
        std::vector<std::string> unreadable;
        callbacks.warn = [&](const std::string& text) { unreadable.push_back(text); };
        callbacks.progress = [&](int done, int total) {
            progress.setMaximum(std::max(total, 1));
            progress.setLabelText(
                QStringLiteral("Adding file %1 of %2...").arg(std::min(done + 1, total)).arg(total));
            // A modal progress dialog lets the events through here: its Cancel, and the window's paint.
            progress.setValue(done);
            return !progress.wasCanceled();
        };
        AddingLists lists = Form2->addingLists();
        const AddReport report = addAndRemember(lists, request.paths, callbacks);
        if (!unreadable.empty()) {
            // The dialog would show by its own timer while the box waits, over the box: it shows
            // first, and the box over it.
            if (!progress.isVisible())
                progress.show();
            showWarning(&progress, oneWarningFor(unreadable));
        }
        progress.close();

        if (report.tracks.empty() && report.unreadable == 0 && report.skipped > 0) {
            showWarning(parent,
                QStringLiteral("No MIDI file among what was given (%1 other files): MIDI files end in .mid, "
                               ".midi, .kar, .smf or .rmi.")
                    .arg(report.skipped));
            return;
        }
        if (request.target != AddTarget::PlayList || composerOpen || report.tracks.empty())
            return;
        const int first = lists.mainPlayList.count();
        appendToPlayList(lists, report.tracks);
        if (Form1->look() == TForm1::Look::Stopped) {
            Form1->playList().setItemIndex(first);
            Form1->PlayTrack();
        }
    }

} // namespace

void addFiles(const QStringList& paths, AddTarget target)
{
    addLocalFiles(localPaths(paths), target);
}

void addLocalFiles(std::vector<std::string> paths, AddTarget target)
{
    static std::deque<Request> waiting;
    static bool running = false;
    waiting.push_back({ std::move(paths), target });
    if (running)
        return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    while (!waiting.empty()) {
        const Request request = std::move(waiting.front());
        waiting.pop_front();
        runGuarded([&] { run(request); });
    }
}

void openHandedFiles(const QStringList& files)
{
    if (Form1) {
        Form1->showNormal();
        // A modal window open over it (the composer, a box) stays in front: it is where the answer
        // is waited for.
        QWidget* front = windowInFront(Form1);
        front->raise();
        front->activateWindow();
    }
    if (!files.isEmpty())
        addFiles(files, AddTarget::PlayList);
}

void openFilesAtStart(const QStringList& files)
{
    openFilesAtStart(localPaths(files));
}

void openFilesAtStart(std::vector<std::string> files)
{
    if (files.empty())
        return;
    QTimer::singleShot(0, Form1, [files = std::move(files)] { addLocalFiles(files, AddTarget::PlayList); });
}

QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (const QString file = localFileOf(url); !file.isEmpty())
            files << file;
    return files;
}

bool acceptFileDrag(QDropEvent* event)
{
    if (!event->possibleActions().testFlag(Qt::CopyAction) || droppedFiles(event->mimeData()).isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList chooseMidiFiles(QWidget* parent)
{
    if (fileDialogHook())
        return fileDialogHook()(parent);
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Add MIDI files"), QString(),
        QStringLiteral(
            "MIDI files (*.mid *.midi *.kar *.smf *.rmi *.MID *.MIDI *.KAR *.SMF *.RMI);;All files (*)"));
}

void setFileDialogHook(FileDialogHook hook)
{
    fileDialogHook() = std::move(hook);
}

} // namespace jukebox
