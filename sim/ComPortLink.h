#pragma once

#include "PortNameMap.h"

#include <QList>
#include <QString>
#include <optional>

// The tool's name for its ports folder: the simulator links its line there.
inline const QString kToolAppName = QStringLiteral("tqm6c250");
// The window scans COM1 to COM100: a link above that would never be listed.
constexpr int kLastComNumber = 100;
// Below 81 the numbers name the system's own ports (ttyS, ttyUSB, ttyACM):
// the automatic choice falls back to 81 and up only.
constexpr int kFirstFallbackComNumber = 81;

// A comN link in the tool's ports folder that points at the simulator's line
// for as long as this object lives, with an owner record (LinkOwner) beside
// it. It removes both when it ends, unless someone has meanwhile pointed comN
// elsewhere.
class ComPortLink {
public:
    ComPortLink() : map_(kToolAppName) {}
    ~ComPortLink();
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;

    // Removes the links of simulators that are gone (killed, so they could not
    // clean up): their pts number may meanwhile name another terminal. A link
    // that was re-pointed since is left alone, only its record goes. Gives the
    // numbers of the links removed.
    QList<int> removeStaleLinks() const;

    // The first number from `from` up to kLastComNumber that no device
    // answers to: no link, or a link to a device that is gone (left behind by
    // a killed simulator).
    std::optional<int> firstFreeNumber(int from) const;
    // Whether comN is the link of another simulator that still runs.
    bool isServedByRunningSimulator(int number, qint64* pid = nullptr) const;
    // What is at comN and whether a simulator may put its link there: nothing,
    // or a simulator's link (this one's, or one whose simulator is gone). Any
    // other thing is the user's (a link to their adapter, a file): refused,
    // with what is there named in why.
    bool mayTake(int number, QString* why = nullptr) const;
    // Refuses a number whose link a running simulator owns or that holds
    // anything a simulator did not make; that is left as it is. A number is
    // claimed (looked at, its record written, linked) under the ports
    // folder's lock, so simulators started together never share one.
    bool create(int number, const QString& device, QString* error);
    // The first free number from `from` to kLastComNumber, then from
    // kFirstFallbackComNumber: one held by a running simulator or by the
    // user is passed over.
    bool createAtFirstFree(int from, const QString& device, QString* error);
    void remove();

    int number() const { return number_; }
    QString path() const { return number_ > 0 ? map_.linkPath(number_) : QString(); }

private:
    // create() without the lock, which its caller holds.
    bool claim(int number, const QString& device, QString* error);
    QString ownerRecordPath(int number) const;
    // Whether comN is a link straight to device: one re-pointed since is not ours.
    bool linkPointsAt(int number, const QString& device) const;

    PortNameMap map_;
    int number_ = 0;
    QString device_;
};
