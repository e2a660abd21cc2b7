// The help window (HelpViewer, one at a time, built without a form): shows the help file (HTML)
// beside the program. Links inside the help move within it; links to anywhere else are not followed.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;
class QUrl;

namespace jukebox {

class HelpViewer : public QDialog {
    Q_OBJECT

public:
    /// An empty, non-modal help window.
    explicit HelpViewer(QWidget* parent = nullptr);

    /// Shows the contents of the help file at path; a file that cannot be read gives a page saying
    /// so, naming the file. True when the file was read.
    bool showContents(const QString& path);

    /// The file last asked for.
    QString fileName() const { return fileName_; }
    /// The text view, for tests and for the program's own tweaks.
    QTextBrowser* browser() const { return browser_; }

private:
    void followLink(const QUrl& url);

    QTextBrowser* browser_;
    QString fileName_;
};

/// The Help button's action: shows the help file's contents in the program's help window (one
/// window, kept while parent lives, raised again on each call) and returns it.
HelpViewer* showHelpContents(QWidget* parent, const QString& helpFile);

} // namespace jukebox
