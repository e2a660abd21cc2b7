// "Export to audio...": the window that writes a list's melodies (the selected one or the whole list)
// into sound files: a folder, a format, and the tempo, key and mutes as the user plays them or the files
// as they are; then the progress, with a count, the title being written and Cancel. Non-modal, one for
// the program, standing over the window it was asked from; the export itself runs on ExportRun's
// threads, and this window only shows what they report.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace jukebox {
class ExportRun;
class StringList;
}

/// A list the user asked to export from, as its window keeps it.
struct ExportList {
    std::vector<std::string> titles; ///< as the list shows them, without lengths
    std::vector<std::string> fileNames; ///< in step with titles: files of the MIDI folders
    int selected = -1; ///< the selected entry; -1 for none
    bool wholeByDefault = true; ///< the whole list is offered first, else the selected entry
};

/// The list of titles (or of entry texts, whose titles are taken) and their files in step, with its
/// selected entry.
ExportList exportListOf(const jukebox::StringList& titles, const jukebox::StringList& fileNames,
    bool entryTexts, bool wholeByDefault);

class ExportWindow : public QDialog {
    Q_OBJECT

public:
    explicit ExportWindow(QWidget* parent = nullptr);
    ~ExportWindow() override;

    /// Shows the window in front of opener with list's choices; while an export runs, its progress
    /// instead, the list left as it was.
    static ExportWindow* showFor(QWidget* opener, const ExportList& list);
    /// The window; null before it was first shown.
    static ExportWindow* instance();

    /// "Export": the chosen songs into the folder, off the window's thread.
    void startExport();
    /// The export running or last run; null before the first.
    jukebox::ExportRun* run() const { return run_.get(); }
    /// Where the files go, as the folder box shows it (the Browse button's dialog sets it).
    void setFolder(const QString& folder);

private:
    void build();
    void takeList(const ExportList& list);
    void showAsPlayed();
    void browse();
    void showProgress();
    void exportEnded();

    ExportList list_;
    std::unique_ptr<jukebox::ExportRun> run_;
    QStackedWidget* pages_ = nullptr;
    QRadioButton* wholeButton_ = nullptr;
    QRadioButton* selectedButton_ = nullptr;
    QLineEdit* folderEdit_ = nullptr;
    QComboBox* formatBox_ = nullptr;
    QRadioButton* asPlayedButton_ = nullptr;
    QRadioButton* asFileButton_ = nullptr;
    QCheckBox* replaceBox_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* nowLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};
