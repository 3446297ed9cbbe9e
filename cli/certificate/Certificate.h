#pragma once

#include "CertificatePage.h"
#include "SafeFile.h"

#include <QList>
#include <QString>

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
