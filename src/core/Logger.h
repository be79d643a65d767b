#pragma once

#include <QString>

#include <functional>

// Writes installer.log under ~/Library/Logs/Quorvin and echoes every entry to
// standard output. It keeps no state: every call works out the file's place
// afresh from the home folder and opens and closes the file.
class LoggerService {
public:
    static LoggerService& shared();

    static QString logFolderPath();
    static QString logFilePath();

    // Empties the log file, creating it (and its folder) when missing.
    void reset() const;

    // Appends "[timestamp] line\n" to the file and prints the same bytes to
    // standard output. Safe to call from several threads at once: entries
    // never interleave.
    void append(const QString& line) const;

    // Opens a file-manager window with the log file selected. Lives with the
    // desktop integration, outside the core library. shown, when given, is
    // called on the calling thread once it is known whether a file manager
    // or folder window was asked to open (false: nothing could show it).
    void revealInFinder(std::function<void(bool shown)> shown = {}) const;

    // "2026-12-12T13:26:20Z": UTC, whole seconds.
    static QString timestampNow();
};
