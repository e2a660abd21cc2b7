/*
 * Finds an installed volume control and starts it as a separate process. openVolumeControl builds
 * a launcher from PATH, launch asks find for a program, and find tries the fixed list against the
 * folders the constructor kept. A failure comes back as text and ends in a warning box.
 */
#include "services/VolumeLauncher.h"

#include "services/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace jukebox {

const std::vector<VolumeControl>& volumeControls()
{
    // PulseAudio's and PipeWire's own mixers first: they work on any desktop; then the desktops' own.
    static const std::vector<VolumeControl> list = {
        { QStringLiteral("pavucontrol"), {} },
        { QStringLiteral("pwvucontrol"), {} },
        { QStringLiteral("pavucontrol-qt"), {} },
        { QStringLiteral("gnome-control-center"), { QStringLiteral("sound") } },
        { QStringLiteral("mate-volume-control"), {} },
        { QStringLiteral("kmix"), {} },
        { QStringLiteral("xfce4-mixer"), {} },
    };
    return list;
}

VolumeLauncher::VolumeLauncher(QString searchPath)
{
    // "/usr/bin::bin:/bin" leaves /usr/bin and /bin: the split drops the empty part, the check
    // below drops the relative "bin".
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // An empty or relative entry would mean the current folder: never start programs from there.
        if (QDir::isAbsolutePath(folder))
            folders_.append(folder);
    }
}

VolumeLauncher VolumeLauncher::fromEnvironment()
{
    return VolumeLauncher(qEnvironmentVariable("PATH"));
}

QString VolumeLauncher::findOnPath(const QString& program) const
{
    for (const QString& folder : folders_) {
        const QFileInfo candidate(QDir(folder).filePath(program));
        // isFile turns away a folder of that name, which can count as executable too.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

std::optional<FoundProgram> VolumeLauncher::find() const
{
    // The list's order outranks the PATH's: pavucontrol in the last folder still wins over kmix in
    // the first.
    for (const VolumeControl& control : volumeControls()) {
        const QString path = findOnPath(control.program);
        if (!path.isEmpty())
            return FoundProgram { path, control.arguments };
    }
    return std::nullopt;
}

QString VolumeLauncher::notFoundText()
{
    QStringList names;
    for (const VolumeControl& control : volumeControls())
        names.append(control.program);
    return QStringLiteral("No volume control program was found.\nLooked for: %1.")
        .arg(names.join(QStringLiteral(", ")));
}

bool VolumeLauncher::launch(QString* failure) const
{
    const std::optional<FoundProgram> found = find();
    if (!found) {
        if (failure)
            *failure = notFoundText();
        return false;
    }
    // Success means only that the process started; a program that exits soon after with an error
    // goes unnoticed.
    if (!QProcess::startDetached(found->path, found->arguments)) {
        if (failure)
            *failure = QStringLiteral("The volume control %1 could not be started.").arg(found->path);
        return false;
    }
    return true;
}

void openVolumeControl(QWidget* parent, const std::function<void()>& ownVolume)
{
    QString failure;
    if (VolumeLauncher::fromEnvironment().launch(&failure))
        return;
    if (ownVolume)
        ownVolume();
    // failure is never empty here: launch fills it before each return of false.
    showWarning(parent, failure);
}

} // namespace jukebox
