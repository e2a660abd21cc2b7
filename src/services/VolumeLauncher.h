#pragma once
// Starts the desktop's volume control: the first of a fixed list of known programs found on the
// PATH, detached, with fixed arguments. Nothing the user typed or any file holds reaches the command.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace jukebox {

/// One volume control program and the fixed arguments that open its volume page.
struct VolumeControl {
    QString program; ///< bare program name, looked up on the PATH
    QStringList arguments; ///< fixed arguments
};

/// The programs tried, in order.
const std::vector<VolumeControl>& volumeControls();

/// A program found on a PATH: its full path and the fixed arguments.
struct FoundProgram {
    QString path;
    QStringList arguments;
};

/// Looks the volume controls up on searchPath (a PATH value, folders separated by ':').
class VolumeLauncher {
public:
    /// searchPath: the PATH to search; only absolute folders count (no current folder lookups).
    explicit VolumeLauncher(QString searchPath);
    /// A launcher over this process's PATH.
    static VolumeLauncher fromEnvironment();

    /// The first volume control on the PATH, if any.
    std::optional<FoundProgram> find() const;

    /// Starts the first volume control found, detached. On failure returns false and puts the text
    /// a user should see (naming what was looked for, or what would not start) into failure.
    bool launch(QString* failure = nullptr) const;

    /// The text shown when none of the volume controls is on the PATH.
    static QString notFoundText();

private:
    QString findOnPath(const QString& program) const;

    QStringList folders_;
};

/// The Volume button's action: starts the volume control, or shows a warning box saying why not.
/// ownVolume, when given, opens the program's own volume first in that case, so that the user has
/// a volume to turn all the same.
void openVolumeControl(QWidget* parent, const std::function<void()>& ownVolume = {});

} // namespace jukebox
