#include "Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The install thread and the main thread both log; one entry is written and
// echoed as a whole before the next one starts.
std::mutex appendMutex;

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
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

void createLogFolder() {
    QDir().mkpath(LoggerService::logFolderPath()); // an error is ignored: the write is still tried
}

// Writes bytes as the whole content of the file, creating it when missing.
void writeWholeFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, bytes);
    ::close(fd);
}

} // namespace

LoggerService& LoggerService::shared() {
    static LoggerService instance;
    return instance;
}

QString LoggerService::logFolderPath() {
    return QDir::homePath() + u"/Library/Logs/Quorvin"_s;
}

QString LoggerService::logFilePath() {
    return logFolderPath() + u"/installer.log"_s;
}

QString LoggerService::timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

void LoggerService::reset() const {
    std::lock_guard lock(appendMutex);
    createLogFolder();
    writeWholeFile(QFile::encodeName(logFilePath()), QByteArray());
}

void LoggerService::append(const QString& line) const {
    std::lock_guard lock(appendMutex);
    createLogFolder();
    const QByteArray entry = (u"["_s + timestampNow() + u"] "_s + line + u"\n"_s).toUtf8();
    const QByteArray path = QFile::encodeName(logFilePath());

    // Appends to an existing file; a missing one is created holding this entry.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        writeAll(fd, entry);
        ::close(fd);
    } else {
        writeWholeFile(path, entry);
    }

    std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stdout);
    std::fflush(stdout);
}
