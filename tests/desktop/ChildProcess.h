#pragma once
// A process a desktop test owns, and the private session bus those tests run on.

#include <QProcess>
#include <QString>

namespace desktop_test {

/// A bound on every wait, so that a broken program fails the test instead of hanging it.
inline constexpr int patience = 20'000;

/// A process ended when its owner ends, whatever the test did.
class Child {
public:
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(patience))
                process.kill();
            process.waitForFinished(patience);
        }
    }
    /// The first line the process writes to its output.
    QString firstLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(patience)) { }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

} // namespace desktop_test
