#include "services/UserSettings.h"

#include "core/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>

namespace jukebox {

namespace {

    // Whether QSettings may open the file: it is not there, or it is a regular file. Anything else
    // could block its open or its read for ever.
    bool usable(const QString& path)
    {
        const ReadFile file = openRegularFile(QFile::encodeName(path).toStdString());
        return !file.notRegular;
    }

    bool isRegular(const QString& path)
    {
        return bool(openRegularFile(QFile::encodeName(path).toStdString()));
    }

    void takeOver(QSettings& settings, const QString& oldPath)
    {
        if (!isRegular(oldPath))
            return;
        {
            const QSettings old(oldPath, QSettings::IniFormat);
            if (old.status() != QSettings::NoError)
                return;
            for (const QString& key : old.allKeys())
                if (!settings.contains(key))
                    settings.setValue(key, old.value(key));
        }
        settings.sync();
        if (settings.status() == QSettings::NoError)
            QFile::remove(oldPath);
    }

} // namespace

QString userSettingsPath()
{
    // The same folder QSettings takes for the user's scope: $XDG_CONFIG_HOME, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/jukebox/jukebox.conf");
}

OpenedSettings openSettingsFile(const QString& path)
{
    if (!usable(path)) {
        return { nullptr,
            QStringLiteral("The settings file %1 is not a regular file (a pipe, a device or a folder): the "
                           "jukebox starts with its default settings and does not remember changes.")
                .arg(QDir::toNativeSeparators(path)) };
    }
    return { std::make_unique<QSettings>(path, QSettings::IniFormat), {} };
}

OpenedSettings openUserSettings()
{
    const QString path = userSettingsPath();
    OpenedSettings opened = openSettingsFile(path);
    if (opened.settings)
        takeOver(*opened.settings, QFileInfo(path).dir().filePath(QStringLiteral("jukebox.ini")));
    return opened;
}

} // namespace jukebox
