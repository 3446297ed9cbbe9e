#pragma once

#include "PortNameMap.h"

#include <QString>
#include <optional>

// The tool's name for its ports folder: the simulator links its line there.
inline const QString kToolAppName = QStringLiteral("tqm6c250");

// A comN link in the tool's ports folder that points at the simulator's line
// for as long as this object lives. It removes the link when it ends, unless
// someone has meanwhile pointed comN elsewhere.
class ComPortLink {
public:
    ComPortLink() : map_(kToolAppName) {}
    ~ComPortLink();
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;

    // The first number from `from` up to 255 that no device answers to: no link,
    // or a link to a device that is gone (left behind by a killed simulator).
    std::optional<int> firstFreeNumber(int from) const;
    bool create(int number, const QString& device, QString* error);
    void remove();

    int number() const { return number_; }
    QString path() const { return number_ > 0 ? map_.linkPath(number_) : QString(); }

private:
    PortNameMap map_;
    int number_ = 0;
    QString device_;
};
