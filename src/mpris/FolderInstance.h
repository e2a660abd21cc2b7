#pragma once
// One running jukebox for each program folder: the first start owns a bus name made from its folder;
// a later start of the same folder hands its files to it over the session bus and ends.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace jukebox::mpris {

/// The interface and object path of the running jukebox's own object.
inline constexpr char folderInterface[] = "org.midi_jukebox.Jukebox";
inline constexpr char folderObjectPath[] = "/org/midi_jukebox/Jukebox";

/// The bus name of the jukebox that runs for a program folder (exeDir ends in '/').
QString folderBusName(const std::string& exeDir);

class FolderInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.midi_jukebox.Jukebox")

public:
    /// What a start found on the bus.
    enum class Claim {
        First, ///< this start owns the folder's name: it is the running jukebox
        HandedOver, ///< another jukebox runs for the folder and took the files: this start ends
        Alone, ///< no bus, or no answer from it: this start runs on its own
    };

    /// Claims exeDir's name on bus, or hands files (absolute paths) to the jukebox that owns it. The
    /// instance comes back with First only.
    static std::unique_ptr<FolderInstance> claim(
        const std::string& exeDir, const QStringList& files, const QDBusConnection& bus, Claim& result);
    ~FolderInstance() override;

    /// What Open does: until it is set (the windows are still being made), requests wait.
    void setOpener(std::function<void(const QStringList& files)> open);

public slots:
    /// Raises the main window and opens the files as a drop onto it does (nothing for none).
    void Open(const QStringList& files);

private:
    FolderInstance(const QDBusConnection& bus, QString name);
    void flush();

    QDBusConnection bus_;
    QString name_;
    std::function<void(const QStringList&)> open_;
    std::vector<QStringList> waiting_;
};

} // namespace jukebox::mpris
