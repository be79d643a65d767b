#include "../LogFile.h"

#include "KnownFolders.h"

#include <QDir>

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace Qt::StringLiterals;

namespace {

HANDLE handleOf(LogFile::Handle file) {
    return reinterpret_cast<HANDLE>(file);
}

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Which file an open handle is: its volume and its number on the volume.
bool identify(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    return ::GetFileInformationByHandle(file, info) != 0;
}

} // namespace

namespace LogFile {

QString folderPath() {
    return localAppDataPath() + u"/Quorvin/Logs"_s;
}

QString folderDescription() {
    return u"%LOCALAPPDATA%\\Quorvin\\Logs"_s;
}

Handle openForAppending(const QString& path) {
    // Shared for reading and writing, so the user can read the log while it
    // is written, and for deletion, so its folder can be removed by hand.
    const HANDLE file = ::CreateFileW(nativePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return invalid;
    return reinterpret_cast<Handle>(file);
}

// The hold is a lock on one byte far past any real end of the file: a lock
// on Windows stops every other handle from reading what it covers, and the
// log must stay readable while it is written.
bool tryHold(Handle file) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &at))
        return true;
    return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

bool empty(Handle file) {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handleOf(file));
}

bool append(Handle file, const QByteArray& bytes) {
    // Only this process writes a held file, and the logger writes one entry
    // at a time: moving to the end first appends.
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(handleOf(file), none, nullptr, FILE_END))
        return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<qsizetype>(left, std::numeric_limits<DWORD>::max() / 2));
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

bool isFileAt(Handle file, const QString& path) {
    const HANDLE named = ::CreateFileW(nativePath(path).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION opened{};
    BY_HANDLE_FILE_INFORMATION found{};
    const bool same = identify(handleOf(file), &opened) && identify(named, &found) &&
                      opened.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                      opened.nFileIndexHigh == found.nFileIndexHigh &&
                      opened.nFileIndexLow == found.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

void close(Handle file) {
    ::CloseHandle(handleOf(file));
}

} // namespace LogFile
