/*
 * Records a folder as a bookmark: the path as given, plus the volume serial number and file index
 * read from an open handle, all encoded by encodeBookmarkRecord. Resolving decodes that record,
 * reopens the stored path, and reports whether the folder now found there is the recorded one by
 * comparing serial number and index. Every open goes through OpenedItem, which closes its handle
 * when it goes out of scope, and identify, which reads the handle's information. Settings are kept
 * in no file on this platform.
 */
#include "../FolderBookmarks.h"

#include "../AbsolutePath.h"
#include "../BookmarkRecord.h"
#include "../SystemErrorText.h"
#include "WinFiles.h"

#include <QDir>

#include <windows.h>

#include <cerrno>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// An item opened with the given access (a folder with FILE_LIST_DIRECTORY
// for listing its entries), or the system's error code.
struct OpenedItem {
    // On failure the handle stays INVALID_HANDLE_VALUE and error holds the code; on success error
    // stays 0, so callers test error before using the handle.
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;

    OpenedItem(const QString& path, DWORD access) {
        // Backup semantics let CreateFileW open a folder; sharing everything
        // keeps the item free for every other program meanwhile.
        handle = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            error = ::GetLastError();
    }
    ~OpenedItem() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    // Copying is deleted so that exactly one object closes the handle.
    OpenedItem(const OpenedItem&) = delete;
    OpenedItem& operator=(const OpenedItem&) = delete;
};

// These codes mean the item is not there, which resolve reports as a folder that no longer exists
// rather than one that cannot be reached.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The reason for an error code in the words used on every system ("No such
// file or directory").
QString errorText(DWORD error) {
    return systemErrorText(errnoFromWin32(error));
}

// Which item an open handle is, or false with the system's error code.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info, DWORD* error) {
    if (::GetFileInformationByHandle(handle, info))
        return true;
    *error = ::GetLastError();
    return false;
}

bool isFolder(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Joins the two 32-bit halves: high 1 and low 5 give 0x100000005.
quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

} // namespace

bool nativeSettingsAreAFile() {
    return false;
}

std::optional<QString> nativeSettingsFile() {
    return std::nullopt; // the registry
}

// Only attribute access is asked for, so files work as well as folders; any failure gives nullopt,
// with no reason kept.
std::optional<ItemIdentity> itemIdentity(const QString& path) {
    const OpenedItem opened(path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    // identify runs only when the open succeeded, and on failure it overwrites code with its own
    // error.
    if (code != 0 || !identify(opened.handle, &info, &code))
        return std::nullopt;
    return ItemIdentity{info.dwVolumeSerialNumber, fileIndex(info)};
}

std::optional<QByteArray> FolderBookmarks::create(const QString& folder, QString* error) const {
    // A relative path is refused before anything is opened.
    if (!isAbsoluteDiskPath(folder)) {
        *error = u"%1 is not an absolute path."_s.arg(QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    const OpenedItem opened(folder, FILE_LIST_DIRECTORY);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    if (code != 0 || !identify(opened.handle, &info, &code)) {
        *error = u"%1: %2"_s.arg(QDir::toNativeSeparators(folder), errorText(code));
        return std::nullopt;
    }
    // FILE_LIST_DIRECTORY has the same value as FILE_READ_DATA, so an ordinary file also opens and
    // must be refused here.
    if (!isFolder(info)) {
        *error = u"%1: %2"_s.arg(QDir::toNativeSeparators(folder), systemErrorText(ENOTDIR));
        return std::nullopt;
    }
    return encodeBookmarkRecord(BookmarkRecord{folder, info.dwVolumeSerialNumber, fileIndex(info)});
}

std::optional<FolderBookmarks::Resolved> FolderBookmarks::resolve(const QByteArray& data,
                                                                  QString* error) const {
    const BookmarkDecoding decoding = decodeBookmarkRecord(data);
    if (!decoding.record) {
        *error = decoding.error;
        return std::nullopt;
    }
    const BookmarkRecord& record = *decoding.record;
    const OpenedItem opened(record.path, FILE_LIST_DIRECTORY);
    const QString shown = QDir::toNativeSeparators(record.path);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    if (code != 0 || !identify(opened.handle, &info, &code)) {
        *error = isMissing(code)
                     ? u"The folder %1 no longer exists."_s.arg(shown)
                     : u"The folder %1 cannot be reached: %2."_s.arg(shown, errorText(code));
        return std::nullopt;
    }
    if (!isFolder(info)) {
        *error = u"%1 is no longer a folder."_s.arg(shown);
        return std::nullopt;
    }
    // A path that now leads to a different folder still resolves, flagged with true instead of
    // failing.
    const bool sameFolder =
        info.dwVolumeSerialNumber == record.device && fileIndex(info) == record.inode;
    return Resolved{record.path, !sameFolder};
}

// A folder that this process can open for listing can be read and searched.
bool FolderBookmarks::mayReadAndSearch(const QString& folder) {
    const OpenedItem opened(folder, FILE_LIST_DIRECTORY);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    // The handle is closed when opened goes out of scope at the return.
    return code == 0 && identify(opened.handle, &info, &code) && isFolder(info);
}
