#include "Startup.h"

#include "FormLook.h"
#include "Globals.h"
#include "Uabout3.h"
#include "Uconstr.h"
#include "Umain.h"
#include "jukebox/core/ProgramPaths.h"
#include "sequencer/Engine.h"
#include "warning.h"
#include "widgets/DisplayText.h"
#include "widgets/ErrorHandler.h"
#include "widgets/MessageBox.h"

#include <QApplication>

#include <new>
#include <stdexcept>

namespace jukebox {

namespace {

    // The global names the window before it is built: the windows reach one another only through
    // the globals, their own included, from their constructors and creation handlers on.
    template <typename Window> void create(Window*& global)
    {
        void* memory = ::operator new(sizeof(Window));
        global = static_cast<Window*>(memory);
        try {
            new (memory) Window();
        } catch (...) {
            global = nullptr;
            ::operator delete(memory);
            throw;
        }
    }

} // namespace

void startJukebox(const StartOptions& options)
{
    if (!options.engine)
        throw std::invalid_argument("startJukebox needs a sound engine");
    setEngine(options.engine);
    setProgramFile(options.programPath.empty() ? programPath() : options.programPath);

    create(Form1);
    runGuarded([] { Form1->FormCreate(); });
    create(Form3);
    create(AboutForm);
    create(Form2);
    runGuarded([] { Form2->FormCreate(); });
}

int runJukebox()
{
    centreOnScreen(Form1);
    Form1->show();
    // Said once, after the window is up: the user sees the player the notice is about. It is known
    // only once the SoundFont has loaded (one in the MIDI folder may fail), which runs on the engine's
    // own thread and never holds the window back.
    engine().whenSettled([](const std::string& notice) {
        if (notice.empty())
            return;
        QMetaObject::invokeMethod(
            qApp,
            [notice] {
                if (Form1)
                    showWarning(Form1, displayText(notice));
            },
            Qt::QueuedConnection);
    });
    return QApplication::exec();
}

void stopJukebox()
{
    delete Form2;
    Form2 = nullptr;
    delete AboutForm;
    AboutForm = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form1;
    Form1 = nullptr;
    Segments.fill(nullptr);
    ::ExeDir.clear();
    setHelpFile({});
    setProgramFile({});
    setEngine(nullptr);
}

} // namespace jukebox
