#include "services/LocalFile.h"

#include <QDir>
#include <QUrl>

namespace jukebox {

QString localFileOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    QUrl local = url;
    // "localhost" is this machine, but toLocalFile() would make a network path "//localhost/..." of it.
    if (local.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        local.setHost(QString());
    if (!local.host().isEmpty())
        return {};
    const QString file = local.toLocalFile();
    // A relative name would be looked for in whatever folder the program happened to start in.
    return QDir::isAbsolutePath(file) ? file : QString();
}

} // namespace jukebox
