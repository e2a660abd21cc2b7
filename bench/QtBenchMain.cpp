// The one main of the benchmarks that drive Qt windows: the offscreen platform unless one is named,
// the program's own application (errors in handlers end in its net, as in the program), then
// Google Benchmark.

#include "services/ErrorHandler.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    jukebox::GuardedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
