#include "ComPortLink.h"

#include "LinkOwner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ports folder's lock while a simulator claims a number: an flock, which
// the system drops when the process ends, however it ends.
class ClaimLock {
public:
    explicit ClaimLock(const QString& folder) {
        QDir().mkpath(folder);
        fd_ = ::open(QFile::encodeName(folder + QStringLiteral("/.claim.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~ClaimLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

ComPortLink::~ComPortLink() {
    remove();
}

QString ComPortLink::ownerRecordPath(int number) const {
    return map_.linkPath(number) + QStringLiteral(".pid");
}

bool ComPortLink::linkPointsAt(int number, const QString& device) const {
    const QFileInfo link(map_.linkPath(number));
    return link.isSymLink() && link.symLinkTarget() == QFileInfo(device).absoluteFilePath();
}

QList<int> ComPortLink::removeStaleLinks() const {
    const ClaimLock lock(map_.linkFolder());
    static const QRegularExpression recordName(QStringLiteral("^com([1-9][0-9]{0,2})\\.pid$"));
    QList<int> removed;
    const QStringList records =
        QDir(map_.linkFolder()).entryList({QStringLiteral("com*.pid")}, QDir::Files);
    for (const QString& name : records) {
        const auto match = recordName.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const int number = match.captured(1).toInt();
        const auto owner = LinkOwner::read(ownerRecordPath(number));
        if (!owner || owner->isAlive()) {
            continue; // not a record of ours, or its simulator still runs
        }
        if (linkPointsAt(number, owner->device) && map_.removeLink(number)) {
            removed.append(number);
        }
        QFile::remove(ownerRecordPath(number));
    }
    return removed;
}

std::optional<int> ComPortLink::firstFreeNumber(int from) const {
    for (int n = from; n <= kLastComNumber; ++n) {
        // A simulator's link to a device that is gone counts as free; the
        // user's links, even dangling ones (an adapter unplugged), do not.
        const QFileInfo at(map_.linkPath(n));
        if (mayTake(n) && !(at.isSymLink() && at.exists())) {
            return n;
        }
    }
    return std::nullopt;
}

bool ComPortLink::mayTake(int number, QString* why) const {
    const QString path = map_.linkPath(number);
    const QString name = QStringLiteral("com%1").arg(number);
    auto refuse = [&](const QString& what) {
        if (why) {
            *why = QStringLiteral("%1 is %2; it is left as it is (pick another --com)")
                       .arg(name, what);
        }
        return false;
    };
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return true; // nothing there
    }
    if (S_ISLNK(st.st_mode)) {
        const auto owner = LinkOwner::read(ownerRecordPath(number));
        if (owner && linkPointsAt(number, owner->device)) {
            return true; // a simulator's: running ones are refused by create()
        }
        const QString target = QFileInfo(path).symLinkTarget();
        return refuse(QStringLiteral("a link to %1 made by someone else").arg(target));
    }
    if (S_ISREG(st.st_mode)) {
        return refuse(QStringLiteral("a regular file"));
    }
    if (S_ISDIR(st.st_mode)) {
        return refuse(QStringLiteral("a folder"));
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return refuse(QStringLiteral("a device node"));
    }
    if (S_ISFIFO(st.st_mode)) {
        return refuse(QStringLiteral("a FIFO"));
    }
    return refuse(QStringLiteral("a socket or another special file"));
}

bool ComPortLink::isServedByRunningSimulator(int number, qint64* pid) const {
    const auto owner = LinkOwner::read(ownerRecordPath(number));
    if (!owner || owner->isThisProcess() || !owner->isAlive() ||
        !linkPointsAt(number, owner->device)) {
        return false;
    }
    if (pid) {
        *pid = owner->pid;
    }
    return true;
}

bool ComPortLink::create(int number, const QString& device, QString* error) {
    remove();
    const ClaimLock lock(map_.linkFolder());
    return claim(number, device, error);
}

bool ComPortLink::claim(int number, const QString& device, QString* error) {
    if (!mayTake(number, error)) {
        return false;
    }
    qint64 owner = 0;
    if (isServedByRunningSimulator(number, &owner)) {
        *error = QStringLiteral("COM%1 belongs to a simulator that is running (pid %2)")
                     .arg(number)
                     .arg(owner);
        return false;
    }
    // The record goes first: a simulator killed between the two leaves a
    // record without a link, which the next one removes, never a link without
    // a record.
    if (!QDir().mkpath(map_.linkFolder())) {
        *error = QStringLiteral("cannot create %1").arg(map_.linkFolder());
        return false;
    }
    if (!LinkOwner::thisProcess(device).write(ownerRecordPath(number), error)) {
        return false;
    }
    // Only a simulator's own link is replaced; into a free place the link goes
    // with symlink(2), which fails rather than replace what the user put there
    // since it was looked at.
    const QString path = map_.linkPath(number);
    bool linked = false;
    if (QFileInfo(path).isSymLink()) {
        linked = map_.createLink(number, device, error);
    } else if (!(linked = QFile::link(device, path))) {
        *error = QStringLiteral("cannot link %1 to %2 (com%3 was taken meanwhile?)")
                     .arg(path, device)
                     .arg(number);
    }
    if (!linked) {
        QFile::remove(ownerRecordPath(number));
        return false;
    }
    number_ = number;
    device_ = device;
    return true;
}

bool ComPortLink::createAtFirstFree(int from, const QString& device, QString* error) {
    remove();
    const ClaimLock lock(map_.linkFolder());
    for (const int start : {from, kFirstFallbackComNumber}) {
        const int last = start == from ? kLastComNumber : from - 1;
        for (auto number = firstFreeNumber(start); number && *number <= last;
             number = firstFreeNumber(*number + 1)) {
            if (claim(*number, device, error)) {
                return true;
            }
            if (!isServedByRunningSimulator(*number) && mayTake(*number)) {
                return false; // a failure of its own kind, which the next number shares
            }
        }
    }
    *error = QStringLiteral("no free COM number from %1 to %2 or from %3")
                 .arg(from)
                 .arg(kLastComNumber)
                 .arg(kFirstFallbackComNumber);
    return false;
}

void ComPortLink::remove() {
    if (number_ <= 0) {
        return;
    }
    if (linkPointsAt(number_, device_)) {
        map_.removeLink(number_);
    }
    const auto owner = LinkOwner::read(ownerRecordPath(number_));
    if (owner && owner->isThisProcess()) {
        QFile::remove(ownerRecordPath(number_));
    }
    number_ = 0;
}
