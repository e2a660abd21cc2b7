#pragma once
// The started program in a temporary program folder with five short tracks on the manual clock,
// its boxes recorded; the windows reached through their forms, as the program reaches them.

#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"

#include "sequencer/Engine.h"
#include "services/MessageBox.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class TForm1;
class TForm2;
class TAboutForm;
}
class QWidget;

namespace access_test {

/// The titles of the fixture's five tracks, in play-list order.
extern const std::vector<std::string> kTitles;

class WindowsFixture {
public:
    /// Writes the tracks and the list, starts the program and shows the main window.
    WindowsFixture();
    ~WindowsFixture();
    WindowsFixture(const WindowsFixture&) = delete;
    WindowsFixture& operator=(const WindowsFixture&) = delete;

    static Ui::TForm1& main();
    static Ui::TForm2& composer();
    static Ui::TAboutForm& about();

    /// A left click in the middle of a widget.
    static void click(QWidget* widget);

    startup_test::ProgramFolder folder;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();
    std::vector<std::pair<jukebox::MessageKind, QString>> boxes;

private:
    std::optional<jukebox::test::RunningJukebox> running_;
};

} // namespace access_test
