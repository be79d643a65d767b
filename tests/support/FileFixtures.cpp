/*
 * Test helpers for Linux file systems. They set extended attributes, symbolic links and the
 * immutable flag, and they print a tree as sorted text lines so that two snapshots can be compared
 * for any change. Other helpers write files with exact permission bits and run work on a thread
 * whose permission-bypassing capabilities are dropped. SmallFileSystem mounts a size-limited tmpfs
 * for the object's lifetime.
 */
#include "FileFixtures.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

QByteArray quarantineAttributeName() {
    return QByteArrayLiteral("user.com.apple.quarantine");
}

// The l-variant sets the attribute on a symbolic link itself, not on its target. Flags 0 creates
// the attribute or replaces its value.
bool setUserAttribute(const QString& path, const QByteArray& name, const QByteArray& value) {
    return ::lsetxattr(QFile::encodeName(path).constData(), name.constData(), value.constData(),
                       static_cast<size_t>(value.size()), 0) == 0;
}

bool setQuarantineMark(const QString& path) {
    return setUserAttribute(path, quarantineAttributeName(),
                            QByteArrayLiteral("0081;65f1c2a0;Safari;"));
}

// A null buffer of size 0 only asks for the value's length, so any result of 0 or more means the
// attribute exists, even with an empty value.
bool hasQuarantineMarkItself(const QString& path) {
    return ::lgetxattr(QFile::encodeName(path).constData(), quarantineAttributeName().constData(),
                       nullptr, 0) >= 0;
}

bool makeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

// Returns an empty string on success, otherwise a message ending in the system's error text.
QString setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return u"cannot open %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    int flags = 0;
    QString failure;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        failure = u"reading file flags: "_s;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            failure = u"setting the immutable flag: "_s;
    }
    // errno is read before close() so that it still holds the failing ioctl's error.
    if (!failure.isEmpty())
        failure += QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return failure;
}

namespace {

// llistxattr fills the buffer with NUL-terminated names; on failure it returns -1 and the loop
// does not run. Only user attributes are listed, as name=value, and a value that cannot be read
// shows as empty. Sorting keeps the result independent of the order the file system lists them in.
QString attributesOf(const QByteArray& path) {
    char names[4096];
    const ssize_t size = ::llistxattr(path.constData(), names, sizeof names);
    QStringList parts;
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        char value[1024];
        const ssize_t length = ::lgetxattr(path.constData(), name, value, sizeof value);
        parts.append(QString::fromUtf8(name) + u'=' +
                     QString::fromUtf8(QByteArray(value, length < 0 ? 0 : length)));
    }
    parts.sort();
    return parts.join(u',');
}

// Each line reads "path type octal-mode detail mtime [attributes]". For example, "/a f 644
// <sha256> 12.5 [user.x=1]" describes a regular file, with the root itself shown as ".".
void snapshotInto(const QString& root, const QString& relative, QStringList& lines) {
    const QString path = root + relative;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        lines.append(relative + u" missing"_s);
        return;
    }
    QString detail;
    QChar type = u'?';
    if (S_ISLNK(st.st_mode)) {
        type = u'l';
        char target[4096];
        const ssize_t length = ::readlink(native.constData(), target, sizeof target);
        detail = QFile::decodeName(QByteArray(target, length < 0 ? 0 : length));
    } else if (S_ISREG(st.st_mode)) {
        type = u'f';
        detail = QString::fromLatin1(
            QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
    } else if (S_ISDIR(st.st_mode)) {
        type = u'd';
    }
    // Links get an empty time field, so only their target and attributes are compared.
    const QString mtime = S_ISLNK(st.st_mode) ? QString()
                                              : QString::number(st.st_mtim.tv_sec) + u'.' +
                                                    QString::number(st.st_mtim.tv_nsec);
    lines.append(u"%1 %2 %3 %4 %5 [%6]"_s.arg(relative.isEmpty() ? u"."_s : relative, type,
                                              QString::number(st.st_mode & 07777, 8), detail, mtime,
                                              attributesOf(native)));
    // lstat reports a link to a folder as a link, so recursion never follows links. Entries come
    // sorted, so the order of lines is stable.
    if (S_ISDIR(st.st_mode)) {
        for (const QString& name : folderEntries(path))
            snapshotInto(root, relative + u'/' + name, lines);
    }
}

} // namespace

QStringList treeSnapshot(const QString& root) {
    QStringList lines;
    snapshotInto(root, QString(), lines);
    return lines;
}

// Drops the time only from folder lines, because adding or removing an entry changes a folder's
// time. Traced: "/d d 755  12.5 []" has an empty detail, hence the double space; group 1 is "/d d
// 755 " and group 2 is "[]", which gives "/d d 755  []".
QStringList contentSnapshot(const QString& root) {
    static const QRegularExpression folderTime(u"^(.* d \\d+ ) \\d+\\.\\d+ (\\[.*\\])$"_s);
    QStringList lines = treeSnapshot(root);
    for (QString& line : lines)
        line.replace(folderTime, u"\\1 \\2"_s);
    return lines;
}

QStringList folderEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// chmod runs after writing, so the given mode is set as is and does not depend on the umask.
void writeFileWithMode(const QString& path, const QByteArray& content, int mode) {
    writeFile(path, content);
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

void writeScript(const QString& path, const QByteArray& body) {
    writeFileWithMode(path, "#!/bin/sh\n" + body + "\n", 0755);
}

// Returns -1 when the path does not exist; lstat gives a link's own mode.
int fileMode(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

QString runWithFilePermissionsEnforced(const std::function<void()>& work) {
    QString failure;
    // Dropping the capabilities on a separate thread leaves the calling thread's capabilities as
    // they were. If capget or capset fails, work is never run.
    std::thread thread([&] {
        // Capabilities belong to the thread: this one drops them, the others keep them.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) {
            failure = u"capget failed"_s;
            return;
        }
        // Removing these from the effective set makes permission checks apply even when the tests
        // run as root.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, data) != 0) {
            failure = u"capset failed"_s;
            return;
        }
        work();
    });
    thread.join();
    return failure;
}

// Mounting needs privilege; when it is refused, m_mounted stays false and m_reason says why.
SmallFileSystem::SmallFileSystem(const QByteArray& size) {
    const QByteArray options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                options.constData()) == 0) {
        m_mounted = true;
    } else {
        m_reason = u"mounting a tmpfs is not permitted here (%1)"_s.arg(
            QString::fromLocal8Bit(std::strerror(errno)));
    }
}

// MNT_DETACH unmounts even when the mount is still busy. The destructor body runs before the
// members are destroyed, so the unmount happens before m_dir goes away.
SmallFileSystem::~SmallFileSystem() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}
