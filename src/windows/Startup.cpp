#include "windows/Startup.h"

#include "core/ProgramPaths.h"
#include "sequencer/Engine.h"
#include "services/ErrorHandler.h"
#include "services/Notices.h"
#include "services/QtDisplayText.h"
#include "services/SoundControl.h"
#include "services/UserSettings.h"
#include "widgets/Pictures.h"
#include "windows/FormLook.h"
#include "windows/Globals.h"
#include "windows/Uabout3.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"
#include "windows/warning.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <new>
#include <stdexcept>

namespace jukebox {

namespace {

    // The sound choices this start made; deleted by the teardown.
    SoundControl* startedSound = nullptr;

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

    void showNotices()
    {
        // Between two runs of the program in one process there is no window to say it on.
        if (!Form1)
            return;
        for (const seq::Notice& notice : engine().takeToldNotices())
            showNotice(Form1, notice.topic, notice.level, displayText(notice.text));
    }

} // namespace

void startJukebox(const StartOptions& options)
{
    if (!options.engine)
        throw std::invalid_argument("startJukebox needs a sound engine");
    setEngine(options.engine);
    setProgramFile(options.programPath.empty() ? programPath() : options.programPath);
    // Every window of the program carries its icon, the boxes and dialogs Qt makes for it included.
    QApplication::setWindowIcon(pictures::windowIcon());

    create(Form1);
    runGuarded([] { Form1->FormCreate(); });
    create(Form3);
    create(AboutForm);
    create(Form2);
    runGuarded([] { Form2->FormCreate(); });

    auto* sound = startedSound = new SoundControl(engine(), [] {
        return std::vector<seq::SequencerDevice*> { &Form1->device(), &Form2->previewDevice() };
    });
    setSound(sound);
    sound->measureWith(options.measurer);
    // What the sound choices have to say (a remembered port gone, a port lost) comes once the main
    // window is up.
    guardedConnect(sound, &SoundControl::notice, qApp, [](const QString& text) {
        if (Form1)
            showNotice(Form1, seq::NoticeTopic::MidiPort, seq::NoticeLevel::Warning, text);
    });
    runGuarded([&] {
        OpenedSettings settings = options.settingsFile.empty()
            ? openUserSettings()
            : openSettingsFile(QFile::decodeName(QByteArray::fromStdString(options.settingsFile)));
        // Said once the main window is up, as the sound's own notices are.
        if (!settings.notice.isEmpty())
            QMetaObject::invokeMethod(
                qApp,
                [notice = settings.notice] {
                    if (Form1)
                        showNotice(Form1, seq::NoticeTopic::Settings, seq::NoticeLevel::Warning, notice);
                },
                Qt::QueuedConnection);
        sound->rememberIn(std::move(settings.settings));
    });
}

int runJukebox()
{
    showJukebox();
    return QApplication::exec();
}

void showJukebox()
{
    centreOnScreen(Form1);
    Form1->show();
    // Notices come from the sound engine's own threads: how the audio output and the SoundFont
    // answered at start (known once the SoundFont has loaded, and one in the MIDI folder may fail),
    // an output lost or back while playing. Each one wakes this thread, which says it once, after the
    // window is up, in a notice that waits for nobody; nothing here waits for the sound server or
    // the disk.
    engine().setNoticeListener([] { QMetaObject::invokeMethod(qApp, &showNotices, Qt::QueuedConnection); });
    QMetaObject::invokeMethod(qApp, &showNotices, Qt::QueuedConnection);
}

void stopJukebox()
{
    if (Form1)
        engine().setNoticeListener({});
    closeNotices();
    delete Form2;
    Form2 = nullptr;
    delete AboutForm;
    AboutForm = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form1;
    Form1 = nullptr;
    // After the devices, which silence what they still sound on the output in use.
    setSound(nullptr);
    delete startedSound;
    startedSound = nullptr;
    Segments.fill(nullptr);
    ::ExeDir.clear();
    setHelpFile({});
    setProgramFile({});
    setEngine(nullptr);
}

} // namespace jukebox
