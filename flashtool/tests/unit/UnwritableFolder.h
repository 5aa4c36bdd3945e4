#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Makes a folder refuse new files for the life of the object: by its mode bits, and
// for a root test run (which ignores mode bits) by the file system's immutable flag.
// `active()` says whether the folder really refuses a new file.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& path) : path_(path)
    {
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (geteuid() == 0)
            setImmutable(true);
        const QString probe = path_ + QStringLiteral("/.probe");
        QFile f(probe);
        active_ = !f.open(QIODevice::WriteOnly);
        if (!active_)
            QFile::remove(probe);
    }
    ~UnwritableFolder()
    {
        if (immutable_)
            setImmutable(false);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool active() const { return active_; }

private:
    void setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                immutable_ = on;
        }
        ::close(fd);
    }

    QString path_;
    bool active_ = false;
    bool immutable_ = false;
};
