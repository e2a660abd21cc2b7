// The main window's "Export to audio..." timed from the press of Export to the last file written, on a
// play list of the MIDI files given, in a program folder of its own holding them and the SoundFont
// given (which the export then takes, as the player would). Prints one line: files, written, wall time.
//   bench_window_export SOUNDFONT OUT_DIR FILE.mid...

#include "sequencer/Engine.h"
#include "services/ExportRun.h"
#include "windows/ExportWindow.h"
#include "windows/Globals.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: bench_window_export SOUNDFONT OUT_DIR FILE.mid...\n", stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    QApplication app(argc, argv);
    std::string scratch = (fs::temp_directory_path() / "jukebox-bench-XXXXXX").string();
    if (!::mkdtemp(scratch.data()))
        return 1;
    const fs::path midi = fs::path(scratch) / "MIDI";
    fs::create_directories(midi);
    fs::copy_file(argv[1], midi / "bench.sf2");
    std::ofstream list(midi / "mylist.txt", std::ios::binary);
    for (int i = 3; i < argc; ++i) {
        // Numbered, so that files of the same name from different folders stay apart.
        const std::string name = std::to_string(i - 2) + "-" + fs::path(argv[i]).filename().string();
        fs::copy_file(argv[i], midi / name);
        list << fs::path(argv[i]).stem().string() << "\r\n" << name << "\r\n\r\n";
    }
    list.close();

    const auto engine = seq::Engine::createManual();
    jukebox::StartOptions options;
    options.programPath = scratch + "/jukebox";
    options.engine = engine.get();
    jukebox::startJukebox(options);
    Form1->show();

    const std::size_t count = std::size_t(Form1->playList().count());
    QAction* entry = nullptr;
    for (QAction* action : Form1->contextMenu()->actions())
        if (action->text().remove(QLatin1Char('&')) == QLatin1String("Export to audio..."))
            entry = action;
    if (!entry)
        return 1;
    entry->trigger();
    ExportWindow* window = ExportWindow::instance();
    window->setFolder(QString::fromLocal8Bit(argv[2]));
    auto* format = window->findChild<QComboBox*>(QStringLiteral("FormatBox"));
    format->setCurrentIndex(format->findText(QStringLiteral("FLAC")));
    window->findChild<QAbstractButton*>(QStringLiteral("AsFileButton"))->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    window->findChild<QAbstractButton*>(QStringLiteral("ExportButton"))->click();
    const bool ended = QTest::qWaitFor([&] { return window->run() && !window->run()->running(); }, 3'600'000);
    const qint64 millis = clock.elapsed();
    std::printf(
        "%zu files, %zu written, %lld ms\n", count, window->run()->written(), static_cast<long long>(millis));
    const bool whole = ended && window->run()->written() == count;
    jukebox::stopJukebox();
    fs::remove_all(scratch);
    return whole ? 0 : 1;
}
