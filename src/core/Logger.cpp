#include "platform/PathBytes.h"
#include "Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The install thread and the main thread both log; one entry is written and
// echoed as a whole before the next one starts. Guards everything below.
std::mutex appendMutex;

struct LogState {
    int fd = -1;             // the open log file, locked; -1 while none is open
    int fileNumber = 1;      // which of the log file names this process writes
    bool noFileFree = false; // every name held by other processes: standard output only
    bool stdoutGone = false; // a write to standard output failed: print no more
};
LogState state;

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

QByteArray pathOf(int fileNumber) {
    return pathBytes(LoggerService::logFolderPath() + u'/' +
                             LoggerService::logFileName(fileNumber));
}

int openForAppending(const QByteArray& path) {
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void closeLog() {
    if (state.fd >= 0)
        ::close(state.fd); // ends the lock too
    state.fd = -1;
}

// Whether fd is still the file at path: the folder may have been removed by
// hand, or the home folder changed, since the file was opened.
bool isFileAt(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void echo(const QByteArray& entry) {
    if (state.stdoutGone)
        return;
    // With SIGPIPE ignored, a closed pipe fails the write with EPIPE; the
    // work goes on and the file keeps every entry.
    if (std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stdout) !=
            static_cast<size_t>(entry.size()) ||
        std::fflush(stdout) != 0) {
        state.stdoutGone = true;
        std::clearerr(stdout);
    }
}

void writeEntry(const QByteArray& entry) {
    if (!state.noFileFree) {
        const QByteArray path = pathOf(state.fileNumber);
        if (state.fd < 0 || !isFileAt(state.fd, path)) {
            // Never opened, or gone since: a missing file is created holding
            // this entry, and held as at the start.
            closeLog();
            state.fd = openForAppending(path);
            if (state.fd >= 0)
                ::flock(state.fd, LOCK_EX | LOCK_NB);
        }
        if (state.fd >= 0)
            writeAll(state.fd, entry);
    }
    echo(entry);
}

QByteArray entryFor(const QString& line) {
    return (u"["_s + LoggerService::timestampNow() + u"] "_s + line + u"\n"_s).toUtf8();
}

} // namespace

LoggerService& LoggerService::shared() {
    static LoggerService instance;
    return instance;
}

QString LoggerService::logFolderPath() {
    return QDir::homePath() + u"/Library/Logs/Quorvin"_s;
}

QString LoggerService::logFileName(int number) {
    return number <= 1 ? u"installer.log"_s : u"installer-%1.log"_s.arg(number);
}

QString LoggerService::logFilePath() {
    std::lock_guard lock(appendMutex);
    return logFolderPath() + u'/' + logFileName(state.fileNumber);
}

QString LoggerService::timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

void LoggerService::reset() const {
    std::lock_guard lock(appendMutex);
    createLogFolder();
    closeLog();
    state.fileNumber = 1;
    state.noFileFree = false;
    for (int number = 1; number <= logFileNames; ++number) {
        const int fd = openForAppending(pathOf(number));
        if (fd < 0)
            return; // unwritable: every append tries again, the echo goes on
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            // Held now (or the file system has no locks): only now is it
            // emptied. Should that fail, the entries still follow.
            [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
            state.fd = fd;
            state.fileNumber = number;
            if (number > 1)
                writeEntry(entryFor(u"\u2022 Another Quorvin process is writing %1; this one "
                                    u"writes %2"_s.arg(logFileName(1), logFileName(number))));
            return;
        }
        ::close(fd); // another running process writes this one
    }
    state.noFileFree = true;
    writeEntry(
        entryFor(u"\u26A0\uFE0F Other Quorvin processes are writing %1 to %2; this one "
                 u"logs to standard output only"_s.arg(logFileName(1), logFileName(logFileNames))));
}

void LoggerService::append(const QString& line) const {
    std::lock_guard lock(appendMutex);
    createLogFolder();
    writeEntry(entryFor(line));
}
