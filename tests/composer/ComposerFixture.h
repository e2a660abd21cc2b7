#pragma once
// One started program in a temporary program folder, with five tracks of known lengths, the
// boxes it raises recorded, and the composer opened the way the user opens it.

#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"

#include "sequencer/Engine.h"
#include "services/MessageBox.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QWidget;

namespace composer_test {

using Strings = std::vector<std::string>;

/// One message box as the program raised it.
struct Box {
    jukebox::MessageKind kind;
    std::string text;
};

/// The five tracks the fixture's list file names: titles, their files, their entry texts.
extern const Strings kTitles;
extern const Strings kFiles;
extern const Strings kEntries;

class ComposerFixture {
public:
    /// Writes the five tracks and a personal list file naming them; setUp may change the folder
    /// before the program starts. The main window is shown.
    explicit ComposerFixture(const std::function<void(const startup_test::ProgramFolder&)>& setUp = {});
    ~ComposerFixture();
    ComposerFixture(const ComposerFixture&) = delete;
    ComposerFixture& operator=(const ComposerFixture&) = delete;

    /// Presses the main window's Compose button: the composer runs modally and steps run inside
    /// its loop. A dialog the steps left open is closed by the window manager's close command.
    /// Returns whether the steps ran.
    bool compose(const std::function<void()>& steps);

    /// The boxes raised so far; clears the record.
    std::vector<Box> takeBoxes();

    /// A control of the composer by its designer name.
    static QWidget* control(const char* name);
    /// ListBox1 or ListBox2.
    static QListWidget* list(const char* name);
    /// A left click in the middle of a widget, as the user clicks.
    static void click(QWidget* widget);
    /// Presses one of the composer's buttons by its designer name.
    static void press(const char* name);
    /// Clicks entry row of a list of the composer (ListBox1 or ListBox2).
    static void clickEntry(const char* list, int row);
    /// "clear", then "add" for each of the given full-list entries, in order.
    static void composeFrom(const std::vector<int>& fullRows);
    /// A label of the main window.
    static std::string mainLabel(const char* name);
    /// A fresh process starts the program on the folder and tells the play list's entry texts it
    /// starts with, or with catalogue set the full list's titles.
    static Strings listOfANewStart(const startup_test::ProgramFolder& folder, bool catalogue = false);

    startup_test::ProgramFolder folder;
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual();

private:
    std::vector<Box> boxes_;
    std::optional<jukebox::test::RunningJukebox> running_;
};

} // namespace composer_test
