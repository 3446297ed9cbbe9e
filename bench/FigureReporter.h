#pragma once

#include "BenchSupport.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace bench {

// The usual console report, and for every median over the repetitions one
// "FIG <prefix>.<function>.<argument>.<counter>" line per user counter, which
// scripts/bench.sh gathers into its table.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the figure lines must not carry colour codes.
    explicit FigureReporter(QString prefix)
        : benchmark::ConsoleReporter(OO_Tabular), prefix_(std::move(prefix)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            QString name =
                prefix_ + QLatin1Char('.') + QString::fromStdString(run.run_name.function_name);
            if (!run.run_name.args.empty())
                name += QLatin1Char('.') + QString::fromStdString(run.run_name.args);
            for (const auto& [counter, value] : run.counters)
                printFigure(name + QLatin1Char('.') + QString::fromStdString(counter), value.value);
        }
    }

private:
    QString prefix_;
};

} // namespace bench
