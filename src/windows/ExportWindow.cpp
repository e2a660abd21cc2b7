/*
 * Asks what to export from a list of melodies, where to and in which format, then shows how the
 * run goes. A caller makes an ExportList with exportListOf and hands it to showFor, which keeps
 * one window for the program and moves it to whichever window asked. The dialog has two pages: the
 * choices, filled by takeList, and the progress, which startExport switches to once it has put the
 * choices into a request and handed that to an ExportRun. From then on the run's signals drive the
 * window through showProgress and exportEnded, and both read their numbers back from the run.
 * While a run is going no new list is taken and no second run starts, so the run and the page
 * describing it stay together.
 */
#include "windows/ExportWindow.h"

#include "core/EntryText.h"
#include "core/StringList.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/ExportRun.h"
#include "services/MessageBox.h"
#include "services/Practice.h"
#include "services/QtDisplayText.h"
#include "services/SoundControl.h"
#include "widgets/Accessibility.h"
#include "widgets/Pictures.h"
#include "windows/Globals.h"
#include "windows/Umain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A QPointer turns null by itself when the window is destroyed, for example along with the opener
// that is its parent. The next showFor then builds a new window instead of using a dangling
// pointer.
QPointer<ExportWindow> theWindow;

// The most failures a box lists one by one; the rest are counted.
constexpr int kListedFailures = 12;

// Turns what was typed into a clean absolute path. A relative name counts from the home folder,
// not from the working folder: with the home /home/u, "out/../songs" gives /home/u/songs. Blank
// input stays empty, so that the caller can tell it from a folder.
QString folderOf(const QString& typed)
{
    QString folder = QDir::fromNativeSeparators(typed.trimmed());
    // Only a "~" standing alone or before a slash means the home folder; "~ann" is taken as an
    // ordinary name below it.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder.replace(0, 1, QDir::homePath());
    // Empty text must not reach absoluteFilePath, which would make the home folder of it and hide
    // from startExport that nothing was given.
    return folder.isEmpty() ? folder : QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(folder));
}

QPushButton* button(const QString& text, const char* name)
{
    auto* pushButton = new QPushButton(text);
    pushButton->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
    // then take Enter. With this off, Enter in a field goes to the button build() makes the
    // default, Export.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

// Copies both lists, so the window does not depend on them afterwards. entryTexts says that the
// titles are play list entries, from which entryTitle takes the title alone.
ExportList exportListOf(const jukebox::StringList& titles, const jukebox::StringList& fileNames,
    bool entryTexts, bool wholeByDefault)
{
    ExportList list;
    // The two lists are in step whenever a window lets the user ask; the shorter one bounds them all the
    // same.
    const int count = std::min(titles.count(), fileNames.count());
    for (int i = 0; i < count; ++i) {
        titles.readItem(i, [&](std::string_view text) {
            list.titles.push_back(entryTexts ? jukebox::entryTitle(text) : std::string(text));
        });
        list.fileNames.push_back(fileNames.item(i));
    }
    // No selection (-1) passes through as it is, since -1 is below any count. An index beyond the
    // shorter list becomes -1: with 5 titles, 3 file names and item 4 selected, nothing counts as
    // selected.
    list.selected = titles.itemIndex() < count ? titles.itemIndex() : -1;
    list.wholeByDefault = wholeByDefault;
    return list;
}

ExportWindow::ExportWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportWindow"));
    setWindowTitle(QStringLiteral("Export to audio"));
    setWindowIcon(jukebox::pictures::windowIcon());
    build();
    jukebox::nameControls(this);
}

// Defined here, where ExportRun is a complete type, which destroying run_ needs.
ExportWindow::~ExportWindow() = default;

// Null before the first showFor and again after the window has been destroyed.
ExportWindow* ExportWindow::instance()
{
    return theWindow;
}

ExportWindow* ExportWindow::showFor(QWidget* opener, const ExportList& list)
{
    if (!theWindow)
        theWindow = new ExportWindow(opener);
    ExportWindow* window = theWindow;
    // It stands over the window it was asked from: a modal composer lets only its own windows take input.
    if (window->parentWidget() != opener) {
        const bool shown = window->isVisible();
        // The flags are handed over again because setParent with the parent alone would clear the
        // window flags and embed the dialog in the opener. Changing the parent also hides the
        // window, hence the show() after it if it was visible.
        window->setParent(opener, window->windowFlags());
        if (shown)
            window->show();
    }
    // During a run the window comes up on its progress with its old list; otherwise the new list
    // replaces the old one and the choices page returns, also after a finished run.
    if (!window->run_ || !window->run_->running())
        window->takeList(list);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The pages are found by position: the choices must be added first (index 0, shown by takeList)
// and the progress second (index 1, shown by startExport).
void ExportWindow::build()
{
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("Pages"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pages_);

    // The choices.
    auto* choices = new QWidget;
    auto* choiceLayout = new QVBoxLayout(choices);
    // Radio buttons exclude one another among those with the same parent, so each pair has a group
    // box of its own. In one common box, choosing a sound would clear the choice of melodies.
    auto* what = new QGroupBox(QStringLiteral("Melodies"));
    auto* whatLayout = new QVBoxLayout(what);
    wholeButton_ = new QRadioButton;
    wholeButton_->setObjectName(QStringLiteral("WholeListButton"));
    selectedButton_ = new QRadioButton;
    selectedButton_->setObjectName(QStringLiteral("SelectedButton"));
    whatLayout->addWidget(wholeButton_);
    whatLayout->addWidget(selectedButton_);
    choiceLayout->addWidget(what);

    auto* form = new QFormLayout;
    folderEdit_ = new QLineEdit;
    folderEdit_->setObjectName(QStringLiteral("FolderEdit"));
    folderEdit_->setAccessibleName(QStringLiteral("Folder"));
    folderEdit_->setToolTip(QStringLiteral("The folder the sound files go into; made when it is not there"));
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    folderEdit_->setText(music.isEmpty() ? QDir::homePath() : music);
    QPushButton* browseButton = button(QStringLiteral("&Browse..."), "BrowseButton");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit_, 1);
    folderRow->addWidget(browseButton);
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"));
    folderLabel->setBuddy(folderEdit_);
    form->addRow(folderLabel, folderRow);
    formatBox_ = new QComboBox;
    formatBox_->setObjectName(QStringLiteral("FormatBox"));
    formatBox_->setAccessibleName(QStringLiteral("Format"));
    // Each item carries its format as data, which startExport reads back, so the items can be
    // reordered or reworded without changing what is written.
    formatBox_->addItem(QStringLiteral("FLAC"), int(seq::AudioFormat::Flac));
    formatBox_->addItem(QStringLiteral("WAV"), int(seq::AudioFormat::Wav));
    formatBox_->addItem(QStringLiteral("Ogg Vorbis"), int(seq::AudioFormat::Ogg));
    formatBox_->setToolTip(QStringLiteral("FLAC and WAV keep the sound whole, FLAC in half the room; Ogg "
                                          "Vorbis is smallest"));
    auto* formatLabel = new QLabel(QStringLiteral("F&ormat:"));
    formatLabel->setBuddy(formatBox_);
    form->addRow(formatLabel, formatBox_);
    choiceLayout->addLayout(form);

    auto* how = new QGroupBox(QStringLiteral("Sound"));
    auto* howLayout = new QVBoxLayout(how);
    asPlayedButton_ = new QRadioButton;
    asPlayedButton_->setObjectName(QStringLiteral("AsPlayedButton"));
    asFileButton_ = new QRadioButton(QStringLiteral("As the &files are"));
    asFileButton_->setObjectName(QStringLiteral("AsFileButton"));
    asPlayedButton_->setChecked(true);
    howLayout->addWidget(asPlayedButton_);
    howLayout->addWidget(asFileButton_);
    choiceLayout->addWidget(how);
    replaceBox_ = new QCheckBox(QStringLiteral("&Replace files of the same name"));
    replaceBox_->setObjectName(QStringLiteral("ReplaceBox"));
    replaceBox_->setToolTip(
        QStringLiteral("Unticked, a new file takes the next free number: \"01 Title (2).flac\""));
    choiceLayout->addWidget(replaceBox_);
    auto* choiceButtons = new QDialogButtonBox;
    QPushButton* exportButton = button(QStringLiteral("&Export"), "ExportButton");
    exportButton->setDefault(true);
    QPushButton* closeButton = button(QStringLiteral("Close"), "CloseButton");
    choiceButtons->addButton(exportButton, QDialogButtonBox::AcceptRole);
    choiceButtons->addButton(closeButton, QDialogButtonBox::RejectRole);
    choiceLayout->addWidget(choiceButtons);
    pages_->addWidget(choices);

    // The progress.
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    countLabel_ = new QLabel;
    countLabel_->setObjectName(QStringLiteral("CountLabel"));
    countLabel_->setWordWrap(true);
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setAccessibleName(QStringLiteral("Melodies written"));
    nowLabel_ = new QLabel;
    nowLabel_->setObjectName(QStringLiteral("NowLabel"));
    nowLabel_->setWordWrap(true);
    progressLayout->addWidget(countLabel_);
    progressLayout->addWidget(progressBar_);
    progressLayout->addWidget(nowLabel_);
    progressLayout->addStretch();
    auto* progressButtons = new QDialogButtonBox;
    cancelButton_ = button(QStringLiteral("Cancel"), "CancelButton");
    doneButton_ = button(QStringLiteral("Close"), "DoneButton");
    progressButtons->addButton(cancelButton_, QDialogButtonBox::RejectRole);
    progressButtons->addButton(doneButton_, QDialogButtonBox::AcceptRole);
    progressLayout->addWidget(progressButtons);
    pages_->addWidget(progress);

    using jukebox::guardedConnect;
    guardedConnect(exportButton, &QPushButton::clicked, this, &ExportWindow::startExport);
    guardedConnect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    guardedConnect(browseButton, &QPushButton::clicked, this, &ExportWindow::browse);
    guardedConnect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (run_)
            run_->cancel();
        // A second press would have nothing to add. The button comes back to life in startExport,
        // and the text set below stays because showProgress leaves that label alone once the run
        // is cancelled.
        cancelButton_->setEnabled(false);
        nowLabel_->setText(QStringLiteral("Cancelling: the files being written are dropped..."));
    });
    guardedConnect(doneButton_, &QPushButton::clicked, this, [this] { close(); });
}

void ExportWindow::takeList(const ExportList& list)
{
    list_ = list;
    const int count = int(list_.titles.size());
    // Checked against the list again, as an ExportList need not come from exportListOf, and the
    // title is read by this index below.
    const bool hasSelected = list_.selected >= 0 && list_.selected < count;
    wholeButton_->setText(QStringLiteral("The &whole list (%1 %2)")
                              .arg(count)
                              .arg(count == 1 ? QStringLiteral("melody") : QStringLiteral("melodies")));
    wholeButton_->setEnabled(count > 0);
    selectedButton_->setText(hasSelected
            ? QStringLiteral("The &selected melody: %1")
                  .arg(jukebox::displayText(list_.titles[std::size_t(list_.selected)]))
            : QStringLiteral("The &selected melody (none is selected)"));
    selectedButton_->setEnabled(hasSelected);
    (hasSelected && !list_.wholeByDefault ? selectedButton_ : wholeButton_)->setChecked(true);
    showAsPlayed();
    pages_->setCurrentIndex(0);
    // The button is not kept in a member but found by the object name given in build(); the two
    // names must stay the same, or this finds null.
    findChild<QPushButton*>(QStringLiteral("ExportButton"))->setEnabled(count > 0);
}

// Sets only the label. The tempo, key and mutes that an export uses are read from the player in
// startExport.
void ExportWindow::showAsPlayed()
{
    // What the main player plays with now, in the words of its pace line.
    const QString pace = Form1
        ? jukebox::paceText(Form1->practice().tempoPercent(), Form1->practice().transpose())
        : QString();
    asPlayedButton_->setText(pace.isEmpty()
            ? QStringLiteral("&As you play them (tempo, key and mutes as the player has them)")
            : QStringLiteral("&As you play them: %1, and the mutes of the song playing").arg(pace));
}

// Shows the folder with the platform's separators; folderOf turns them back when the field is
// read.
void ExportWindow::setFolder(const QString& folder)
{
    folderEdit_->setText(QDir::toNativeSeparators(folder));
}

void ExportWindow::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Export into the folder"), folderOf(folderEdit_->text()));
    if (!folder.isEmpty())
        setFolder(folder);
}

// Works in a fixed order: check the folder, gather the whole request, create the run, connect to
// it, show the progress page and only then start. A refused folder leaves the choices page as it
// was.
void ExportWindow::startExport()
{
    // Replacing run_ below destroys the run before it, which must therefore have ended.
    if (run_ && run_->running())
        return;
    const QString folder = folderOf(folderEdit_->text());
    if (folder.isEmpty()) {
        jukebox::showWarning(this, QStringLiteral("Give the folder the sound files are to go into."));
        return;
    }
    jukebox::ExportRequest request;
    // The length of the whole list, even when one melody is exported. Each song also carries its
    // own place in that list: with 40 titles and item 6 selected, songs holds one entry with index
    // 6 and listCount is 40.
    request.listCount = list_.titles.size();
    for (std::size_t i = 0; i < list_.titles.size(); ++i)
        if (wholeButton_->isChecked() || int(i) == list_.selected)
            request.songs.push_back({ list_.titles[i], list_.fileNames[i], i });
    request.folder = QFile::encodeName(folder).toStdString();
    request.exeDir = ExeDir;
    request.chosenSoundFont = QFile::encodeName(jukebox::sound().choices().soundFont).toStdString();
    request.format = seq::AudioFormat(formatBox_->currentData().toInt());
    request.replace = replaceBox_->isChecked();
    // With "As the files are", or without a main window, the request keeps the settings it was
    // constructed with.
    if (asPlayedButton_->isChecked() && Form1) {
        // The tempo and key stay for every song the player plays; its mutes and solos only for the song
        // it has open, as the player clears them when it opens another.
        const seq::SequencerDevice& player = Form1->device();
        request.openSongSettings = player.playSettings();
        request.settings.tempoPercent = request.openSongSettings.tempoPercent;
        request.settings.transpose = request.openSongSettings.transpose;
        if (player.isOpen())
            request.openSongPath = player.fileName();
    }

    // The request is moved from here, so everything after this line reads it through
    // run_->request().
    run_ = std::make_unique<jukebox::ExportRun>(std::move(request));
    // Connected before start(), so that no early signal is missed.
    jukebox::guardedConnect(run_.get(), &jukebox::ExportRun::progressed, this, &ExportWindow::showProgress);
    jukebox::guardedConnect(run_.get(), &jukebox::ExportRun::finished, this, &ExportWindow::exportEnded);
    // Counts the songs asked for, not the list. It is at least 1, because takeList disables Export
    // for an empty list; a range of 0 to 0 would show a busy bar.
    progressBar_->setRange(0, int(run_->request().songs.size()));
    cancelButton_->setVisible(true);
    cancelButton_->setEnabled(true);
    doneButton_->setVisible(false);
    pages_->setCurrentIndex(1);
    // Fills the labels and the bar at once, in place of what an earlier run left there.
    showProgress();
    run_->start();
}

// Called by startExport, at each progressed signal and once more at the end. The text shows
// written() and the bar ended(), two separate counts that need not agree.
void ExportWindow::showProgress()
{
    const std::size_t total = run_->request().songs.size();
    countLabel_->setText(QStringLiteral("%1 of %2 written to %3")
                             .arg(run_->written())
                             .arg(total)
                             .arg(QDir::toNativeSeparators(jukebox::displayText(run_->request().folder))));
    progressBar_->setValue(int(run_->ended()));
    // Keeps the "Cancelling" text from being overwritten by the song names while the run winds
    // down.
    if (run_->cancelled())
        return;
    const std::vector<std::size_t> now = run_->inProgress();
    if (now.empty()) {
        // Nothing in progress means that the run is still preparing if no song has ended yet;
        // later the line is just cleared.
        nowLabel_->setText(run_->ended() == 0 ? QStringLiteral("Getting ready...") : QString());
        return;
    }
    QString text
        = QStringLiteral("Writing: %1").arg(jukebox::displayText(run_->request().songs[now[0]].title));
    // Several songs can be in progress at once; the first is named and the rest counted, so three
    // give "Writing: A and 2 more".
    if (now.size() > 1)
        text += QStringLiteral(" and %1 more").arg(now.size() - 1);
    nowLabel_->setText(text);
}

void ExportWindow::exportEnded()
{
    // Brings the bar to its final place first; the labels it sets are then replaced below.
    showProgress();
    cancelButton_->setVisible(false);
    doneButton_->setVisible(true);
    // A failure of the run as a whole, unlike the error of a single song, is reported by itself,
    // and the outcomes are not looked at.
    if (!run_->failure().isEmpty()) {
        nowLabel_->setText(QString());
        countLabel_->setText(QStringLiteral("Nothing was written."));
        jukebox::showWarning(
            this, QStringLiteral("The melodies could not be exported: %1").arg(run_->failure()));
        return;
    }
    const auto& songs = run_->request().songs;
    const auto& outcomes = run_->outcomes();
    QStringList failures;
    // Outcomes are matched to songs by index. Songs dropped by a cancel are no failures, and one
    // without an error text is not listed.
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (!outcomes[i].done && !outcomes[i].cancelled && !outcomes[i].error.empty())
            failures << jukebox::displayText(outcomes[i].error);
    const std::size_t total = songs.size();
    const QString folder = QDir::toNativeSeparators(jukebox::displayText(run_->request().folder));
    // A cancel decides this line even when songs failed before it; those failures are still listed
    // in the box below.
    if (run_->cancelled())
        nowLabel_->setText(QStringLiteral("Cancelled: the files written before stay, no half-written one."));
    else if (failures.isEmpty())
        nowLabel_->setText(QStringLiteral("Done."));
    else
        nowLabel_->setText(QStringLiteral("%1 could not be written.").arg(failures.size()));
    countLabel_->setText(
        QStringLiteral("%1 of %2 written to %3").arg(run_->written()).arg(total).arg(folder));
    if (failures.isEmpty())
        return;
    QString text = QStringLiteral("%1 of the %2 melodies could not be exported to %3:")
                       .arg(failures.size())
                       .arg(total)
                       .arg(folder);
    // With 15 failures the box names 12 and ends with "and 3 more.", which keeps it to a readable
    // height.
    for (int i = 0; i < failures.size() && i < kListedFailures; ++i)
        text += QLatin1Char('\r') + failures[i];
    if (failures.size() > kListedFailures)
        text += QStringLiteral("\rand %1 more.").arg(failures.size() - kListedFailures);
    // Comes last, so the page already shows the final result behind the box.
    jukebox::showWarning(this, text);
}
