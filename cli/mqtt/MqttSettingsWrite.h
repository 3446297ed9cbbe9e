#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>

class ModuleClient;

// A channel setting asked for on PREFIX/<station>/set, in the keys and value
// forms of `read all --json`: {"offset":{"CH1":0.5},"input-type":{"CH2":"K"}}.
struct SettingWrite {
    QString key; // "offset", "input-type"
    int channel = 1;
    uint16_t reg = 0;
    uint16_t value = 0;
};

struct SetRequest {
    QJsonObject asked; // the request as it came, for the result
    QList<SettingWrite> writes;
    QString refusal; // non-empty: nothing is written
};

// The request checked whole before anything is written: only a channel's
// offset and input type; the station address and the line settings are
// refused (a wrong one would cut the line off), and so is a retained message
// (it would be written again at every connection).
SetRequest ParseSetRequest(const QByteArray& payload, bool retained);

// Writes each setting, reads it back and gives the result message:
// {"request":...,"written":...,"readBack":...,"verdict":"ok","time":...} with
// the verdict ok, mismatch, failed or refused, and "error" when not ok.
QByteArray ApplySetRequest(const SetRequest& request, ModuleClient& module, const QString& time);
