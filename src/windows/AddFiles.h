#pragma once
// Adding the user's own files, the whole of it: where a request's files go, the progress dialog
// with its Cancel, the catalogue and the play list the windows hand over, the lists kept for the
// next start, the file dialog of "Add files...", and one request at a time.

#include "core/StringList.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;
class QUrl;
class QWidget;

namespace jukebox {

/// Where files handed to the program go.
enum class AddTarget {
    /// Into the catalogue (the composer's full list).
    Catalogue,
    /// Into the catalogue and onto the end of the play list, measured, with the totals; when the main
    /// player stands stopped, the first of them starts. A track that plays or stands paused goes on,
    /// and the new ones play in their turn. While the composer is open they go into the catalogue only.
    PlayList,
};

/// The windows' lists an adding writes to, handed over by the composer, which keeps them.
struct AddingLists {
    StringList& catalogueTitles; ///< the full list's titles (the composer's ListBox1)
    StringList& catalogueFiles; ///< their file names
    StringList& playListEntries; ///< the composer's play list (ListBox2), as entry texts
    StringList& playListFiles; ///< its file names
    StringList& mainPlayList; ///< the main window's play list, as entry texts
    std::int64_t& playListMillis; ///< the play list's total length
};

/// Adds files and folders (local paths) as AddTarget says. Long work shows a progress dialog with a
/// count and Cancel after about half a second; what is added up to a Cancel stays. A request made
/// while another runs (a drop, the desktop) waits for it. Errors end in the program's error box.
void addFiles(const QStringList& paths, AddTarget target);
/// The same for paths as their bytes (a name that is not UTF-8 included).
void addLocalFiles(std::vector<std::string> paths, AddTarget target);

/// Files handed over by a second start of the program: the main window comes to the front, and the
/// files go where a drop onto it puts them.
void openHandedFiles(const QStringList& files);

/// The files of the command line, once the event loop runs (after the start-up scan): as a drop onto
/// the main window.
void openFilesAtStart(const QStringList& files);
void openFilesAtStart(std::vector<std::string> files);

/// The local files and folders a drag carries as file URLs (localFileOf); empty when it carries none.
QStringList droppedFiles(const QMimeData* data);

/// Takes a drag (entering, moving or dropped) that carries files, as a copy: the files are copied, never
/// moved, and a source told they were moved may delete its own. False, leaving the event alone, when the
/// drag carries no files or its source does not allow a copy.
bool acceptFileDrag(QDropEvent* event);

/// "Add files...": a file dialog for several MIDI files at once; empty when the user cancels.
QStringList chooseMidiFiles(QWidget* parent);

/// Answers chooseMidiFiles in place of the real dialog; an empty hook brings the dialog back.
using FileDialogHook = std::function<QStringList(QWidget* parent)>;
/// Installs the hook (tests answer the dialog through it).
void setFileDialogHook(FileDialogHook hook);

} // namespace jukebox
