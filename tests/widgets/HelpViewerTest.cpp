// The help window over real files, and the help file the program ships.

#include "widgets/HelpViewer.h"

#include "support/TempFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using jukebox::HelpViewer;

// Gives an empty string when the file cannot be opened, so a missing file looks the same as an
// empty one; callers that compare texts need a separate check that there was content.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(HelpViewerTest, ShowsTheFilesTitleAndText)
{
    jukebox::test::TempFolder folder;
    const QString path = QString::fromStdString(folder.write("jukebox.HLP",
        "<html><head><title>Tune Box Help</title></head><body><p>Press Play to start.</p></body></html>"));
    HelpViewer viewer;
    EXPECT_TRUE(viewer.showContents(path));
    EXPECT_EQ(viewer.browser()->documentTitle(), QStringLiteral("Tune Box Help"));
    EXPECT_TRUE(viewer.windowTitle().contains(QStringLiteral("Tune Box Help")));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("Press Play to start.")));
}

TEST(HelpViewerTest, SaysItCannotFindAMissingFile)
{
    jukebox::test::TempFolder folder;
    // Only the name is built here and nothing is written, so the folder exists but the file does
    // not.
    const QString path = QString::fromStdString(folder.path() + "gone.HLP");
    HelpViewer viewer;
    EXPECT_FALSE(viewer.showContents(path));
    const QString text = viewer.browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Cannot find"))) << text.toStdString();
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
}

TEST(HelpViewerTest, FollowsLinksInsideThePageOnly)
{
    jukebox::test::TempFolder folder;
    std::string html = "<html><body><p><a href=\"#end\">to the end</a></p>";
    // 200 paragraphs are far taller than the 200 pixel window, which gives the scroll bar a range.
    // On a page that fits, the bar would stay at 0 even if the inner link were followed.
    for (int i = 0; i < 200; ++i)
        html += "<p>line " + std::to_string(i) + "</p>";
    html += "<h3><a name=\"end\"></a>The end</h3></body></html>";
    HelpViewer viewer;
    viewer.resize(300, 200);
    viewer.show();
    ASSERT_TRUE(viewer.showContents(QString::fromStdString(folder.write("help.HLP", html))));
    const QString before = viewer.browser()->toHtml();
    QScrollBar* bar = viewer.browser()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    // Emitting the signal directly runs the viewer's handler without having to locate and click a
    // link; the page itself contains neither of these two targets.
    emit viewer.browser()->anchorClicked(QUrl(QStringLiteral("https://example.invalid/page")));
    emit viewer.browser()->anchorClicked(QUrl(QStringLiteral("other.html")));
    // The HTML would change if another page were loaded, and the bar would move if the view
    // jumped, so both are compared.
    EXPECT_EQ(viewer.browser()->toHtml(), before);
    EXPECT_EQ(bar->value(), 0);

    emit viewer.browser()->anchorClicked(QUrl(QStringLiteral("#end")));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(viewer.browser()->toHtml(), before);
}

TEST(HelpFileTest, ShippedHelpLoadsAndEveryInnerLinkHasItsAnchor)
{
    const QString source = QStringLiteral(JUKEBOX_HELP_SOURCE);
    HelpViewer viewer;
    ASSERT_TRUE(viewer.showContents(source));
    EXPECT_EQ(viewer.browser()->documentTitle(), QStringLiteral("Jukebox Help"));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Jukebox Help"));
    const QString text = viewer.browser()->toPlainText();
    for (const char* topic : { "Play", "Pause", "Stop", "mylist.txt", "fulllist.txt", ".sf2", "Repeat track",
             "Repeat play list", "add all", "Save", "Cancel" })
        EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;

    // The anchors and links are searched in the file's own text, where the attributes stand as
    // they were written, not in HTML generated again by the browser.
    const QString html = readText(source);
    QSet<QString> anchors;
    // Captures what stands between the double quotes: name="play" adds play to the set.
    for (const auto& match : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html))
        anchors.insert(match.captured(1));
    int links = 0;
    // The # must follow the opening quote, so only links within the page are counted; href="#play"
    // looks for the anchor play.
    for (const auto& match : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        ++links;
        EXPECT_TRUE(anchors.contains(match.captured(1))) << "no anchor " << match.captured(1).toStdString();
    }
    // Without a match the loop would check nothing and still pass. This also shows that html is
    // not empty, so the comparison below cannot succeed on two unreadable files.
    EXPECT_GT(links, 0);

    // The build puts the same file beside the program.
    const QString programDir = qEnvironmentVariable("JUKEBOX_PROGRAM_DIR");
    // Stops here when the variable is unset or empty, since the path below would then point to the
    // root folder.
    ASSERT_FALSE(programDir.isEmpty());
    EXPECT_EQ(readText(programDir + QStringLiteral("/jukebox.HLP")), html);
}

} // namespace
