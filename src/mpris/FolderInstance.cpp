#include "mpris/FolderInstance.h"

#include "services/ErrorHandler.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace jukebox::mpris {

namespace {

    // Long enough for a busy first jukebox to answer, short enough that a hung one does not keep
    // the second start waiting for good (it then runs on its own).
    constexpr int kAnswerMillis = 10'000;

} // namespace

QString folderBusName(const std::string& exeDir)
{
    // A bus name holds letters, digits and '_' only, so the folder goes in as a digest.
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(exeDir), QCryptographicHash::Sha256)
              .toHex()
              .left(32);
    return QStringLiteral("org.midi_jukebox.Jukebox.Folder_") + QString::fromLatin1(digest);
}

FolderInstance::FolderInstance(const QDBusConnection& bus, QString name)
    : bus_(bus)
    , name_(std::move(name))
{
}

FolderInstance::~FolderInstance()
{
    bus_.unregisterService(name_);
    bus_.unregisterObject(QString::fromLatin1(folderObjectPath));
}

std::unique_ptr<FolderInstance> FolderInstance::claim(
    const std::string& exeDir, const QStringList& files, const QDBusConnection& bus, Claim& result)
{
    result = Claim::Alone;
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    const QString name = folderBusName(exeDir);
    QDBusConnection connection = bus;
    std::unique_ptr<FolderInstance> instance(new FolderInstance(connection, name));
    // The object first, so that a start right after this one finds someone to answer it.
    if (!connection.registerObject(
            QString::fromLatin1(folderObjectPath), instance.get(), QDBusConnection::ExportAllSlots))
        return nullptr;
    const auto registered = connection.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        result = Claim::First;
        return instance;
    }
    connection.unregisterObject(QString::fromLatin1(folderObjectPath));
    instance.reset();

    QDBusMessage open = QDBusMessage::createMethodCall(name, QString::fromLatin1(folderObjectPath),
        QString::fromLatin1(folderInterface), QStringLiteral("Open"));
    open << files;
    const QDBusMessage reply = connection.call(open, QDBus::Block, kAnswerMillis);
    if (reply.type() == QDBusMessage::ReplyMessage)
        result = Claim::HandedOver;
    return nullptr;
}

void FolderInstance::setOpener(std::function<void(const QStringList&)> open)
{
    open_ = std::move(open);
    // Requests made during the start wait for the event loop, when the main window is up.
    QTimer::singleShot(0, this, &FolderInstance::flush);
}

void FolderInstance::Open(const QStringList& files)
{
    waiting_.push_back(files);
    // Answered first: the second start must not wait for the files to be added, nor for a box.
    QTimer::singleShot(0, this, &FolderInstance::flush);
}

void FolderInstance::flush()
{
    if (!open_)
        return;
    std::vector<QStringList> requests;
    requests.swap(waiting_);
    for (const QStringList& files : requests)
        runGuarded([&] { open_(files); });
}

} // namespace jukebox::mpris
