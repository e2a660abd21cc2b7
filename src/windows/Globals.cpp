/*
 * Holds the pointers and strings through which the windows reach each other, as plain variables
 * without a lock. The engine and the sound choices are borrowed: a setter stores only the pointer,
 * so the owner must clear it before destroying the object. Their getters throw std::logic_error
 * while the pointer is null; hasSound() lets a caller ask first.
 */
#include "windows/Globals.h"

#include "windows/Umain.h"

#include <stdexcept>

TForm1* Form1 = nullptr;
TForm3* Form3 = nullptr;
TAboutForm* AboutForm = nullptr;
TForm2* Form2 = nullptr;
std::string ExeDir;

namespace jukebox {

namespace {

    seq::Engine* theEngine = nullptr;
    SoundControl* theSound = nullptr;
    std::string theProgramFile;
    std::string theHelpFile;
    const QString kProductTitle = QStringLiteral("MIDI Jukebox");
    QString theTitle = kProductTitle;

} // namespace

seq::Engine& engine()
{
    if (!theEngine)
        throw std::logic_error("no sound engine has been set up");
    return *theEngine;
}

void setEngine(seq::Engine* engine)
{
    theEngine = engine;
}

SoundControl& sound()
{
    if (!theSound)
        throw std::logic_error("no sound choices have been set up");
    return *theSound;
}

void setSound(SoundControl* sound)
{
    theSound = sound;
}

bool hasSound()
{
    return theSound != nullptr;
}

const std::string& programFile()
{
    return theProgramFile;
}

void setProgramFile(const std::string& path)
{
    theProgramFile = path;
}

const std::string& helpFile()
{
    return theHelpFile;
}

void setHelpFile(const std::string& path)
{
    theHelpFile = path;
}

QString productTitle()
{
    return kProductTitle;
}

QString applicationTitle()
{
    return theTitle;
}

void setApplicationTitle(const QString& title)
{
    theTitle = title;
    // With no main window yet the title is only stored; nothing here passes it on later.
    if (Form1)
        Form1->setWindowIconText(title);
}

} // namespace jukebox
