#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

// One check or write on a certificate: what was asked for, what the module
// held or read, and whether that is good.
struct CertificateRow {
    QString item;     // "CH2 input-type", "CH1 temp"
    QString expected; // "K", "20.0..30.0"
    QString measured; // "PT100", "25.31", "not read"
    bool ok = false;
};

// One module's page: who, where and when, each row, the verdict.
struct CertificatePage {
    QString command; // "check plan.ini", "apply golden.ini", "trim all"
    QDateTime time;  // the start of the module's run, UTC
    QString tool;    // "tqm6c250-cli 1.0.0"
    QString host;
    QString port; // "COM17 (/dev/ttyUSB0)"
    QString line; // "9600 8N1"
    int station = 0;
    std::optional<uint16_t> id;
    QString serial;
    QString operatorName;
    // Further facts, shown under the header: "plan", "reference", ...
    QList<QPair<QString, QString>> facts;
    QList<CertificateRow> rows;
    QString verdict; // ok, mismatch, failed
    QString error;   // why it failed, when it did
};
