#include "ComPortLink.h"

#include <QFileInfo>

ComPortLink::~ComPortLink() {
    remove();
}

std::optional<int> ComPortLink::firstFreeNumber(int from) const {
    for (int n = from; n <= 255; ++n) {
        // exists() follows the link, so a dangling one counts as free.
        if (!QFileInfo(map_.linkPath(n)).exists()) {
            return n;
        }
    }
    return std::nullopt;
}

bool ComPortLink::create(int number, const QString& device, QString* error) {
    remove();
    if (!map_.createLink(number, device, error)) {
        return false;
    }
    number_ = number;
    device_ = device;
    return true;
}

void ComPortLink::remove() {
    if (number_ <= 0) {
        return;
    }
    const QFileInfo link(map_.linkPath(number_));
    if (link.isSymLink() && link.symLinkTarget() == QFileInfo(device_).absoluteFilePath()) {
        map_.removeLink(number_);
    }
    number_ = 0;
}
