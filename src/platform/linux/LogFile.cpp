#include "../LogFile.h"

#include "../PathBytes.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace LogFile {

// Where the base-directory rules put a program's logs: $XDG_STATE_HOME, or
// ~/.local/state when that is unset or not an absolute path.
QString folderPath() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = state.startsWith(u'/') ? state : QDir::homePath() + u"/.local/state"_s;
    return base + u"/Quorvin"_s;
}

QString folderDescription() {
    return u"$XDG_STATE_HOME/Quorvin (by default ~/.local/state/Quorvin)"_s;
}

Handle openForAppending(const QString& path) {
    return ::open(pathBytes(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// An flock held through another open file description conflicts as one held
// by another process does.
bool tryHold(Handle file) {
    return ::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool empty(Handle file) {
    return ::ftruncate(static_cast<int>(file), 0) == 0;
}

bool append(Handle file, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(static_cast<int>(file), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool isFileAt(Handle file, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(static_cast<int>(file), &opened) == 0 &&
           ::stat(pathBytes(path).constData(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

void close(Handle file) {
    ::close(static_cast<int>(file));
}

} // namespace LogFile
