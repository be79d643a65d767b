/*
 * Bookmarks a folder by its path together with its volume serial number and file index, and later
 * checks that bookmark against the disk. Each operation opens the path through OpenedFolder, reads
 * its identity with identify and checks that it is a folder. create encodes the path and identity
 * into a record. resolve decodes a record, reopens its path and compares identities, reporting
 * whether another folder now stands at that path.
 */
#include "../Bookmarks.h"

#include "../AbsolutePath.h"

#include <QDir>

#include <windows.h>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// The folder opened for listing its entries, or the system's error code.
struct OpenedFolder {
    // Stays INVALID_HANDLE_VALUE when opening fails; error then holds the code and the destructor
    // closes nothing.
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = 0;

    explicit OpenedFolder(const QString& path) {
        // Backup semantics let CreateFileW open a folder; sharing everything
        // keeps the folder free for every other program meanwhile.
        handle = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                               FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            error = ::GetLastError();
    }
    ~OpenedFolder() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
};

// These codes mean the path leads nowhere, reported as a folder that no longer exists; any other
// failure, such as denied access, is reported as unreachable.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The system's own sentence for an error code, without its line break.
QString errorText(DWORD error) {
    return qt_error_string(static_cast<int>(error)).trimmed();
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

quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    // The two halves form one 64-bit index: high 1 and low 2 give 0x100000002.
    return (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

} // namespace

std::optional<QByteArray> FolderBookmarks::create(const QString& folder, QString* error) const {
    if (!isAbsoluteDiskPath(folder)) {
        *error = u"%1 is not an absolute path."_s.arg(folder);
        return std::nullopt;
    }
    const OpenedFolder opened(folder);
    BY_HANDLE_FILE_INFORMATION info{};
    // The code starts as the open's error; identify runs only when the open succeeded, and on
    // failure it replaces the code with its own.
    DWORD code = opened.error;
    if (code != 0 || !identify(opened.handle, &info, &code)) {
        *error = u"%1: %2"_s.arg(folder, errorText(code));
        return std::nullopt;
    }
    // A file at the path gets the system's sentence for ERROR_DIRECTORY.
    if (!isFolder(info)) {
        *error = u"%1: %2"_s.arg(folder, errorText(ERROR_DIRECTORY));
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
    const OpenedFolder opened(record.path);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    if (code != 0 || !identify(opened.handle, &info, &code)) {
        *error = isMissing(code)
                     ? u"The folder %1 no longer exists."_s.arg(record.path)
                     : u"The folder %1 cannot be reached: %2."_s.arg(record.path, errorText(code));
        return std::nullopt;
    }
    if (!isFolder(info)) {
        *error = u"%1 is no longer a folder."_s.arg(record.path);
        return std::nullopt;
    }
    // The same path with a different volume serial or file index holds another folder; the path is
    // still returned, with the second field set to true.
    const bool sameFolder =
        info.dwVolumeSerialNumber == record.device && fileIndex(info) == record.inode;
    return Resolved{record.path, !sameFolder};
}

// A folder that this process can open for listing can be read and searched.
bool FolderBookmarks::mayReadAndSearch(const QString& folder) {
    const OpenedFolder opened(folder);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD code = opened.error;
    // True only when the open, the identification and the folder check all succeed.
    return code == 0 && identify(opened.handle, &info, &code) && isFolder(info);
}
