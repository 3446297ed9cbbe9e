#pragma once

#include "FigureReporter.h"

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace bench {

// The main of a benchmark program with windows: the offscreen platform unless
// another is asked for, comN links and remembered positions in a throw-away
// config folder (set before anything reads it), and the figures under prefix.
inline int RunWindowBenchmarks(int argc, char** argv, const QString& prefix) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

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
