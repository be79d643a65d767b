#pragma once

#include <QString>

// Writes installer.log in the log folder ($XDG_STATE_HOME/Quorvin, by default
// ~/.local/state/Quorvin; on Windows %LOCALAPPDATA%\Quorvin\Logs) and
// echoes every entry to standard output.
//
// The log belongs to one process at a time: the process holds an exclusive
// lock on its open log file for as long as it runs (the lock ends with the
// process, also when it is killed). A process that finds installer.log held
// by another running Quorvin writes installer-2.log beside it, or the first
// free of the few numbered names after that, and its first entry says so. A
// file is emptied only once its lock is held, so nothing empties or
// interleaves the log of a process still running.
class LoggerService {
public:
    static LoggerService& shared();

    static QString logFolderPath();
    // The file this process writes: installer.log, or the numbered file
    // chosen by the last reset() while another process held installer.log.
    static QString logFilePath();

    // Takes the first log file no other process holds and empties it,
    // creating it (and its folder) when missing. Called once per launch.
    void reset() const;

    // Appends "[timestamp] line\n" to the file and prints the same bytes to
    // standard output. Safe to call from several threads at once: entries
    // never interleave. Once standard output has gone away (a closed pipe),
    // entries still go to the file and nothing more is printed.
    void append(const QString& line) const;

    // "2026-12-12T13:26:20Z": UTC, whole seconds.
    static QString timestampNow();

    // installer.log, installer-2.log … : the names a process may log to.
    static constexpr int logFileNames = 9;
    static QString logFileName(int number);
};
