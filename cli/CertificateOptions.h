#pragma once

#include <QString>
#include <QStringList>

// --certificate FILE.pdf and what a certificate names the module and the
// person by (--serial SN, --operator NAME).
struct CertificateOptions {
    QString file;
    QString serial;
    QString operatorName;
};

// Takes these options (with their values) out of arguments, as the MQTT
// options are taken; "--" ends the options. The names found go to given so a
// command can refuse them. On a mistake (no value, an empty one, an option
// given twice): false with a one-line message.
bool TakeCertificateOptions(QStringList& arguments, CertificateOptions& options, QStringList& given,
                            QString& error);

// Every option TakeCertificateOptions takes.
QStringList CertificateOptionNames();
