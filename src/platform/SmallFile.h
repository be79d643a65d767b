#pragma once

#include <QByteArray>
#include <QString>

// What reading a small file the installer did not write found: a version
// record, the settings, X-Plane's list of installations. Any of them may be
// damaged or replaced by something hostile.
struct SmallFileRead {
    enum class Outcome {
        read,      // bytes holds the file's first bytes
        missing,   // nothing there (a dangling link included)
        notAFile,  // a folder, a pipe, a device or a socket: never read
        unreadable // error says why
    };
    Outcome outcome = Outcome::missing;
    int error = 0;
    QByteArray bytes;       // at most maxBytes
    bool truncated = false; // the file holds more than maxBytes
};

// Reads at most maxBytes of the regular file at path, links followed. Never
// waits: whatever is not a regular file is reported without being read, and
// the file is opened without blocking.
SmallFileRead readSmallFile(const QString& path, qsizetype maxBytes);
