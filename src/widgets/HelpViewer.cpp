/*
 * Loads one HTML help file into a text browser and keeps the reader inside that page. Opening the
 * help finds or makes the single window, loads the file afresh on each call, then shows and raises
 * it. A file that cannot be opened still gives a page, so the window always has something to show.
 */
#include "widgets/HelpViewer.h"

#include "services/ErrorHandler.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace jukebox {

namespace {

    const char* const baseTitle = "Jukebox Help";

} // namespace

HelpViewer::HelpViewer(QWidget* parent)
    : QDialog(parent)
    , browser_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QString::fromLatin1(baseTitle));
    setModal(false);
    resize(520, 460);
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setAccessibleName(QString::fromLatin1(baseTitle));
    // Links are ours to judge: the browser would otherwise try to load any URL as a page.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    guardedConnect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
}

bool HelpViewer::showContents(const QString& path)
{
    // Set before the file is opened, so fileName() names the file asked for even when the read
    // fails.
    fileName_ = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Both arguments go into one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        browser_->setHtml(QStringLiteral("<html><head><title>Help file not found</title></head><body>"
                                         "<h3>Cannot find the help file</h3><p>%1</p><p>%2</p></body></html>")
                              .arg(path.toHtmlEscaped(), file.errorString().toHtmlEscaped()));
        setWindowTitle(QString::fromLatin1(baseTitle));
        return false;
    }
    browser_->setHtml(QString::fromUtf8(file.readAll()));
    // A help file titled like the window itself names it once.
    const QString base = QString::fromLatin1(baseTitle);
    const QString title = browser_->documentTitle().trimmed();
    // A page titled "Playing songs" gives "Jukebox Help - Playing songs".
    setWindowTitle(title.isEmpty() || title == base ? base : QStringLiteral("%1 - %2").arg(base, title));
    browser_->moveCursor(QTextCursor::Start);
    return true;
}

void HelpViewer::followLink(const QUrl& url)
{
    // Only jumps inside this page ("#name") are followed; other files, the web and mail are not.
    const bool samePage = url.scheme().isEmpty() && url.host().isEmpty() && url.path().isEmpty();
    if (samePage && !url.fragment().isEmpty())
        browser_->scrollToAnchor(url.fragment());
}

HelpViewer* showHelpContents(QWidget* parent, const QString& helpFile)
{
    static QPointer<HelpViewer> viewer;
    // deleteLater() leaves the old window in place until the event loop runs, so viewer is not
    // null yet; the next test compares the parent again to make the replacement.
    if (viewer && viewer->parentWidget() != parent)
        viewer->deleteLater();
    if (!viewer || viewer->parentWidget() != parent)
        viewer = new HelpViewer(parent);
    viewer->showContents(helpFile);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

} // namespace jukebox
