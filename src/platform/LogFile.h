#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The installer's log file as the system keeps it: where the log folder is,
// and an open log file that one process at a time holds. A hold ends with
// the file's closing, also when its process is killed. Not thread-safe: the
// logger serialises every call.
namespace LogFile {

// The folder the log files go to.
QString folderPath();
// The same for every user, as the usage text names it.
QString folderDescription();

// An open log file; invalid while none is open.
using Handle = std::intptr_t;
constexpr Handle invalid = -1;

// Opens the file for appending, creating it when missing; invalid when it
// cannot be opened.
Handle openForAppending(const QString& path);
// Takes the hold without waiting. False only when another open file holds
// it; where the file system cannot hold files at all, the file counts as held.
bool tryHold(Handle file);
// Empties the file.
bool empty(Handle file);
// Appends the bytes, all of them or fails.
bool append(Handle file, const QByteArray& bytes);
// Whether the open file is still the one at path: the folder may have been
// removed by hand, or the home folder changed, since the file was opened.
bool isFileAt(Handle file, const QString& path);
void close(Handle file); // ends the hold too

} // namespace LogFile
