/*
 * Converts between the text of a network port and its kind, host and port. parse() takes the
 * scheme off, drops one closing slash, has splitHostPort() cut and check the rest, and then
 * settles the port number; the first step to fail ends it with a reason. url(), endpoint() and
 * lockName() go the other way and build their texts from the stored fields alone, without checking
 * them again.
 */
#include "NetworkPortName.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kRtuScheme = QStringLiteral("rtu+tcp://");
const QString kTcpScheme = QStringLiteral("tcp://");

// Returns false so that a check can refuse and give its reason in one statement; a null error just
// drops the reason.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// RFC 1123 host names: letters, digits and '-' in labels of up to 63, dots between.
bool isHostName(const QString& host) {
    // The lookahead bounds the whole name, a closing dot included. A label is one character, up to
    // 61 more and a last one, so 63 at most with no '-' at either end. IPv4 addresses pass as
    // labels made of digits.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return name.match(host).hasMatch();
}

// "HOST" or "[V6]" then an optional ":PORT"; false with a reason.
bool splitHostPort(const QString& rest, QString& host, QString& port, QString* error) {
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(error, QStringLiteral("an IPv6 address goes in brackets: [::1]"));
        // For "[::1]:4001" close is 4, so host becomes "::1", after is ":4001" and port is "4001".
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return fail(error, QStringLiteral("after the IPv6 address ':PORT' or nothing"));
        port = after.mid(1);
        // Refused here so that an empty port can only mean that none was written, which parse()
        // relies on when it fills in the default.
        if (after == QLatin1String(":"))
            return fail(error, QStringLiteral("':' without a port"));
        const QHostAddress v6(host);
        if (v6.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, QStringLiteral("[%1] is no IPv6 address").arg(host));
        return true;
    }
    const int colon = rest.indexOf(QLatin1Char(':'));
    // With a second ':' nobody could tell where the address ends and the port begins, as in
    // "::1:502".
    if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return fail(error, QStringLiteral("an IPv6 address goes in brackets: [::1]"));
    host = colon < 0 ? rest : rest.left(colon);
    port = colon < 0 ? QString() : rest.mid(colon + 1);
    if (colon >= 0 && port.isEmpty())
        return fail(error, QStringLiteral("':' without a port"));
    if (host.isEmpty())
        return fail(error, QStringLiteral("no host"));
    if (!isHostName(host))
        return fail(error, QStringLiteral("'%1' is no host name or address").arg(host));
    return true;
}

} // namespace

QString NetworkPortName::url() const {
    return (kind == Kind::RtuOverTcp ? kRtuScheme : kTcpScheme) + endpoint();
}

QString NetworkPortName::endpoint() const {
    // parse() lets a ':' into the host only from the bracketed form, so one here means IPv6 and
    // the brackets go back on.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(shownHost).arg(port);
}

QString NetworkPortName::lockName() const {
    // A file name: no '/' and no brackets. Host names are case-blind.
    QString name = host.toLower();
    // "::1" with port 502 gives "net_..1_502".
    name.replace(QLatin1Char(':'), QLatin1Char('.'));
    return QStringLiteral("net_%1_%2").arg(name).arg(port);
}

std::optional<NetworkPortName> NetworkPortName::parse(const QString& text, QString* error) {
    NetworkPortName name;
    QString rest;
    if (text.startsWith(kRtuScheme, Qt::CaseInsensitive)) {
        name.kind = Kind::RtuOverTcp;
        rest = text.mid(kRtuScheme.size());
    } else if (text.startsWith(kTcpScheme, Qt::CaseInsensitive)) {
        name.kind = Kind::ModbusTcp;
        rest = text.mid(kTcpScheme.size());
    } else {
        fail(error, QStringLiteral("%1 is no port: %2").arg(text, PortNameForms()));
        return std::nullopt;
    }
    // Only one slash is dropped; a second one stays in the host or port and is refused there.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    QString host;
    QString port;
    QString why;
    if (!splitHostPort(rest, host, port, &why)) {
        fail(error, QStringLiteral("%1: %2").arg(text, why));
        return std::nullopt;
    }
    if (port.isEmpty()) {
        if (name.kind == Kind::RtuOverTcp) {
            fail(error, QStringLiteral("%1: rtu+tcp:// needs the server's port "
                                       "(rtu+tcp://HOST:PORT)")
                            .arg(text));
            return std::nullopt;
        }
        port = QString::number(kModbusTcpPort);
    }
    bool ok = false;
    const uint value = port.toUInt(&ok);
    // toUInt() alone would also take a sign or surrounding blanks, as in "+502". Leading zeros
    // pass within five digits: "00502" is 502.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!ok || !digits.match(port).hasMatch() || value < 1 || value > 65535) {
        fail(error, QStringLiteral("%1: the port is a number 1-65535").arg(text));
        return std::nullopt;
    }
    name.host = host;
    name.port = static_cast<uint16_t>(value);
    return name;
}

bool LooksLikeNetworkPort(const QString& text) {
    if (text.contains(QLatin1String("://")))
        return true;
    // "10.0.0.5:4001" or "gateway:502": a scheme forgotten. A path has a '/'.
    static const QRegularExpression hostPort(QStringLiteral("^[^/\\\\]+:[0-9]+$"));
    // The part before the last ':' may hold colons itself, so "[::1]:502" counts too, while a
    // slash or backslash rules the text out.
    return hostPort.match(text).hasMatch();
}

QString PortNameForms() {
    return QStringLiteral("a port is COMn, a device path, rtu+tcp://HOST:PORT (RTU over TCP) or "
                          "tcp://HOST[:PORT] (Modbus TCP, port 502 unless given); an IPv6 HOST "
                          "in brackets: [::1]");
}
