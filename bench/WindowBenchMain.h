#pragma once

#include "FigureReporter.h"

#include <QApplication>
#include <QString>
#include <benchmark/benchmark.h>

namespace bench {

// The main of a Google Benchmark program with windows; the figures go under prefix.
inline int RunWindowBenchmarks(int argc, char** argv, const QString& prefix) {
    const WindowBenchEnvironment environment;
    if (!environment.isValid())
        return 1;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter(prefix);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
