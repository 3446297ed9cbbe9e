#pragma once

#include <QString>
#include <QStringList>
#include <string>

// The files the broker settings name, read and checked before anything is
// read from the line, so that a wrong one is a settings error at the start
// and not a failed connection later. None of them blocks on a FIFO.

// The first line of the file, without its line end. A file that others may
// read draws a warning (the password is never shown).
bool ReadPasswordFile(const QString& path, bool emptyAllowed, std::string& password,
                      QStringList& warnings, QString& error);

// --ca-file holds at least one PEM certificate.
bool CheckCaFile(const QString& path, QString& error);

// --cert is a PEM certificate and --key its private key (not encrypted: a
// service has nobody to ask for its pass phrase).
bool CheckClientCertificate(const QString& certPath, const QString& keyPath, QString& error);
