#pragma once

#include <QString>
#include <QTemporaryDir>

// A tmpfs of a few KiB mounted for one test, to see what a full disk does to a
// write. Mounting needs root (CI runs as root); where it is refused the test
// skips with skipReason(), never passes silently.
class SmallFileSystem {
public:
    explicit SmallFileSystem(int kibibytes = 64);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& skipReason() const { return skipReason_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Takes every byte that is left with one filler file (and the inodes'
    // space with it); the next write of any size fails with ENOSPC.
    bool fill();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString skipReason_;
};

// Files that are not regular files, for the refusals: made in `folder`.
namespace SpecialFiles {
QString MakeFifo(const QString& folder, const QString& name);
// A character device node of our own with /dev/null's numbers (needs root;
// empty on failure).
QString MakeNullDevice(const QString& folder, const QString& name);
} // namespace SpecialFiles
