// The COM-name lookup of tqm6c250-cli's --port: any text, over a ports
// folder of its own that links com5 to a device that does not exist and com91
// to /dev/null. Checked against a model of the names: "COM" in any case and
// one to three digits is port N, which is its link when there is one, else
// COM1-16 /dev/ttyS0-15, COM17-48 /dev/ttyUSB0-31, COM49-80 /dev/ttyACM0-31,
// else nothing (an error naming the number); any other text is a device
// path, taken as it is. The first four bytes as a port number also go
// through the fixed map alone.

#include "FuzzCheck.h"
#include "PortNameMap.h"
#include "PortResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

const char kMissingDevice[] = "/nonexistent/tqm-fuzz-device";

struct PortsFolder {
    QTemporaryDir config;
    PortNameMap names;
    PortsFolder() : names((qputenv("XDG_CONFIG_HOME", config.path().toUtf8()), "tqm6c250")) {
        FUZZ_CHECK(config.isValid());
        FUZZ_CHECK(names.createLink(5, QLatin1String(kMissingDevice)));
        FUZZ_CHECK(names.createLink(91, QStringLiteral("/dev/null")));
    }
};

QString fixedMap(int64_t n) {
    if (n >= 1 && n <= 16)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 17 && n <= 48)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 17);
    if (n >= 49 && n <= 80)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 49);
    return QString();
}

// The N of "COMN", when the text is one.
std::optional<int> comNumber(const QString& text) {
    if (text.size() < 4 || text.size() > 6 || text.left(3).toUpper() != QLatin1String("COM"))
        return std::nullopt;
    int n = 0;
    for (QChar c : text.mid(3)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

QString modelDevice(int n) {
    if (n == 5)
        return QLatin1String(kMissingDevice);
    if (n == 91)
        return QStringLiteral("/dev/null");
    return fixedMap(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PortsFolder folder;
    if (size >= 4) {
        int32_t port = 0;
        std::memcpy(&port, data, sizeof port);
        FUZZ_CHECK(PortNameMap::defaultDevicePath(port) == fixedMap(port));
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ResolvedPort r = ResolvePort(text, folder.names);
    const std::optional<int> n = comNumber(text);
    if (!n) {
        // Meant as a network line but not one of its forms: a usage error
        // that says why; anything else is taken as the path it is.
        if (r.usage)
            FUZZ_CHECK(text.contains(QLatin1Char(':')) && !r.error.isEmpty());
        else
            FUZZ_CHECK(r.device == text && r.label == text);
        return 0;
    }
    const QString name = QStringLiteral("COM%1").arg(*n);
    FUZZ_CHECK(r.device == modelDevice(*n));
    FUZZ_CHECK(r.label.startsWith(name));
    FUZZ_CHECK(folder.names.linkPath(*n).endsWith(QStringLiteral("/com%1").arg(*n)));
    if (r.device.isEmpty())
        FUZZ_CHECK(!r.error.isEmpty() && r.error.contains(name));
    else
        FUZZ_CHECK(r.error.isEmpty() == QFileInfo::exists(r.device));
    if (*n == 5)
        FUZZ_CHECK(r.error.contains(QLatin1String("linked")));
    return 0;
}
