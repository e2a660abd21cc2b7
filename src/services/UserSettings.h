#pragma once
// The one settings file of the program, in the user's configuration folder
// ($XDG_CONFIG_HOME/jukebox/jukebox.conf, else ~/.config/jukebox/jukebox.conf), never the program
// folder; and the care a settings file needs before QSettings opens it, which would wait for ever
// on a FIFO put in its place.

#include <QString>

#include <memory>

class QSettings;

namespace jukebox {

/// Settings in a file, or none, and what the user is to be told about it.
struct OpenedSettings {
    /// Null when the file cannot be used: the defaults hold, and nothing is remembered.
    std::unique_ptr<QSettings> settings;
    /// Empty, or one sentence naming the file and why it is not used.
    QString notice;
};

/// The settings file's path.
QString userSettingsPath();

/// Settings in the file at path (INI). A missing file means the defaults, and is created when a
/// value is remembered; one that is there but is not a regular file (a FIFO, a device, a folder)
/// is not opened at all.
OpenedSettings openSettingsFile(const QString& path);

/// The user's settings file opened so. Values of the older jukebox.ini beside it (where the sound
/// choices were once kept) are taken over once: those the file lacks are copied in, and once they
/// are saved the old file is removed.
OpenedSettings openUserSettings();

} // namespace jukebox
