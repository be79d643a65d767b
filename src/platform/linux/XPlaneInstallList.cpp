#include "../XPlaneInstallList.h"

#include "../PathBytes.h"
#include "../SystemErrorText.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString xplaneInstallListPath() {
    return QDir::homePath() + u"/.x-plane/x-plane_install_12.txt"_s;
}

// Opened without blocking and taken only when it is a regular file, so a
// pipe or a device in its place cannot hang detection.
std::optional<QByteArray> readXPlaneInstallList(const QString& path, qsizetype maxBytes,
                                                QString* problem) {
    const int fd = ::open(pathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            *problem = u"could not be read: "_s + systemErrorText(error);
        return std::nullopt;
    }
    QByteArray bytes;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *problem = u"is not a file"_s;
    } else {
        bytes.resize(maxBytes);
        qsizetype filled = 0;
        while (filled < maxBytes) {
            const ssize_t got =
                ::read(fd, bytes.data() + filled, static_cast<size_t>(maxBytes - filled));
            const int error = got < 0 ? errno : 0;
            if (error == EINTR)
                continue;
            if (error != 0)
                *problem = u"could not be read: "_s + systemErrorText(error);
            if (got <= 0)
                break;
            filled += got;
        }
        bytes.truncate(filled);
    }
    ::close(fd);
    if (!problem->isEmpty())
        return std::nullopt;
    return bytes;
}
