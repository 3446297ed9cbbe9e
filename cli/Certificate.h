#pragma once

#include "SafeFile.h"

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

// A run's certificate: one page per module, written as a PDF with Qt's own
// writer and replaced whole (the old file stays when the write fails).
class Certificate {
public:
    void add(const CertificatePage& page) { pages_ << page; }
    bool isEmpty() const { return pages_.isEmpty(); }
    const QList<CertificatePage>& pages() const { return pages_; }

    // Needs no display: without an application object one is made for the
    // write, on Qt's offscreen platform.
    FileResult write(const QString& path) const;

    // "PASS" for ok, "FAIL (mismatch)", "FAIL (failed)"; the page gives the
    // error below it.
    static QString VerdictText(const CertificatePage& page);

private:
    QList<CertificatePage> pages_;
};
