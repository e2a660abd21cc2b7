#pragma once
// Which URLs name a file on this machine: the rule a drop onto a window and the media controls'
// OpenUri share.

#include <QString>

class QUrl;

namespace jukebox {

/// The file a file URL names: its full path on this machine ("file:///path", or "file://localhost/path");
/// empty for any other URL, a relative one ("file:song.mid") or one naming another machine's file.
QString localFileOf(const QUrl& url);

} // namespace jukebox
