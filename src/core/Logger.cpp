#include "Logger.h"

#include "platform/LogFile.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The install thread and the main thread both log; one entry is written and
// echoed as a whole before the next one starts. Guards everything below.
std::mutex appendMutex;

struct LogState {
    LogFile::Handle file = LogFile::invalid; // the open log file, held
    int fileNumber = 1;                      // which of the log file names this process writes
    bool noFileFree = false; // every name held by other processes: standard output only
    bool stdoutGone = false; // a write to standard output failed: print no more
};
LogState state;

void createLogFolder() {
    QDir().mkpath(LoggerService::logFolderPath()); // an error is ignored: the write is still tried
}

QString pathOf(int fileNumber) {
    return LoggerService::logFolderPath() + u'/' + LoggerService::logFileName(fileNumber);
}

void closeLog() {
    if (state.file != LogFile::invalid)
        LogFile::close(state.file); // ends the hold too
    state.file = LogFile::invalid;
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
        const QString path = pathOf(state.fileNumber);
        if (state.file == LogFile::invalid || !LogFile::isFileAt(state.file, path)) {
            // Never opened, or gone since (the folder removed by hand, the
            // home folder changed): a missing file is created holding this
            // entry, and held as at the start. A file another process holds
            // meanwhile is that process's: nothing is written into it.
            closeLog();
            state.file = LogFile::openForAppending(path);
            if (state.file != LogFile::invalid && !LogFile::tryHold(state.file))
                closeLog();
        }
        if (state.file != LogFile::invalid)
            LogFile::append(state.file, entry);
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
    return LogFile::folderPath();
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
    bool anyOpened = false;
    bool anyHeld = false;
    for (int number = 1; number <= logFileNames; ++number) {
        const LogFile::Handle file = LogFile::openForAppending(pathOf(number));
        if (file == LogFile::invalid)
            continue; // this name cannot be had: the next one is tried
        anyOpened = true;
        if (LogFile::tryHold(file)) {
            // Held now (or the file system has no locks): only now is it
            // emptied. Should that fail, the entries still follow.
            LogFile::empty(file);
            state.file = file;
            state.fileNumber = number;
            if (number > 1)
                writeEntry(entryFor(
                    (anyHeld ? u"\u2022 Another Quorvin process is writing %1; this one writes %2"_s
                             : u"\u2022 %1 cannot be opened; this process writes %2"_s)
                        .arg(logFileName(1), logFileName(number))));
            return;
        }
        anyHeld = true;
        LogFile::close(file); // another running process writes this one
    }
    // No log file can be opened at all (an unwritable folder): every entry
    // tries again, and the echo goes on.
    if (!anyOpened)
        return;
    // Every name is held by another process or cannot be opened: this
    // process never writes into another's log.
    state.noFileFree = true;
    const QString notice = u"No log file is free (%1 to %2 are held by other Quorvin processes or "
                           u"cannot be opened); this process logs to standard output only"_s.arg(
                               logFileName(1), logFileName(logFileNames));
    std::fprintf(stderr, "%s\n", notice.toUtf8().constData());
    std::fflush(stderr);
    writeEntry(entryFor(u"\u26A0\uFE0F "_s + notice));
}

void LoggerService::append(const QString& line) const {
    std::lock_guard lock(appendMutex);
    createLogFolder();
    writeEntry(entryFor(line));
}
