#include "PosixFiles.h"

#include "core/InstallerError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::close() {
    const int result = ::close(m_fd);
    m_fd = -1;
    return result;
}

QByteArray nativePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, u"Invalid path \"%1\""_s.arg(path));
    return bytes;
}

QString displayPath(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

ParentAndName splitPath(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {".", path.toStdString()};
    return {slash == 0 ? std::string("/") : path.left(slash).toStdString(),
            path.mid(slash + 1).toStdString()};
}

bool isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

int listDirectory(int dirFd, std::vector<std::string>& names) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno;
}

int setModeNoFollow(int dirFd, const char* name, mode_t mode) {
    // Non-blocking, so that a pipe never holds the open up; read access is
    // what a folder needs, write access the fallback for a file its owner
    // may not read.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor item(::openat(dirFd, name, O_RDONLY | flags));
    if (!item.valid() && errno == EACCES)
        item = FileDescriptor(::openat(dirFd, name, O_WRONLY | flags));
    if (!item.valid())
        return errno == ELOOP ? EOPNOTSUPP : errno;
    return ::fchmod(item.get(), mode) == 0 ? 0 : errno;
}
