#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// A line behind Ethernet, as every program names it:
//   rtu+tcp://HOST:PORT  a serial device server passing the RTU frames (CRC
//                        and all) through a TCP connection
//   tcp://HOST[:PORT]    a Modbus TCP gateway (MBAP header, unit id = the
//                        station), port 502 unless given
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]).
struct NetworkPortName {
    enum class Kind { RtuOverTcp, ModbusTcp };
    static constexpr uint16_t kModbusTcpPort = 502;

    Kind kind = Kind::RtuOverTcp;
    QString host; // without brackets
    uint16_t port = 0;

    // The URL in its one written form ("rtu+tcp://[::1]:4001"), as lists and messages show it.
    QString url() const;
    // host:port the way a connection names it ("10.0.0.5:4001", "[::1]:502").
    QString endpoint() const;
    // The name of the line's lock: one per host and port, whichever kind
    // reaches it, since a gateway takes one connection at a time.
    QString lockName() const;

    // nullopt with a reason when the text is no network port name; a text
    // that is not meant as one at all (see LooksLikeNetworkPort) gets a reason too.
    static std::optional<NetworkPortName> parse(const QString& text, QString* error = nullptr);
};

// True when the text is meant as a network line (a scheme, or HOST:PORT
// without one), so that a mistake in it is named as such and not taken for a
// device path.
bool LooksLikeNetworkPort(const QString& text);

// The forms a port may take, for usage messages.
QString PortNameForms();
