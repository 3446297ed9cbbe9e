#include "BenchSupport.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace bench {

double percentile(QVector<double> samples, double share) {
    if (samples.isEmpty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<qsizetype>(std::ceil(share * double(samples.size())));
    return samples[std::clamp<qsizetype>(rank - 1, 0, samples.size() - 1)];
}

uint64_t heapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Small blocks from the arenas plus the large ones malloc maps on its own.
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

uint64_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toULongLong() * uint64_t(sysconf(_SC_PAGESIZE));
}

void printFigure(const QString& name, double value) {
    std::printf("FIG %s %.6g\n", qPrintable(name), value);
    std::fflush(stdout);
}

} // namespace bench
