#include "platform/ItemStatus.h"

#include <QFileInfo>

#include "Win32Support.h"
#include "WinFiles.h"

namespace {

// NTFS allocates whole clusters; a file takes at least its size rounded up
// to the usual cluster, which is what the space check needs to know.
constexpr std::uint64_t clusterSize = 4096;

ItemStatus failure(int error) {
    ItemStatus status;
    status.error = error;
    return status;
}

ItemStatus statusOf(const char* path, bool noFollow) {
    if (*path == '\0')
        return failure(ENOENT);
    const Win32Handle item(openItem(widePath(path), FILE_READ_ATTRIBUTES, noFollow));
    if (!item.valid())
        return failure(lastErrno());
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(item.get(), &info))
        return failure(lastErrno());
    return statusFromInformation(info, noFollow);
}

} // namespace

ItemStatus statusFromInformation(const BY_HANDLE_FILE_INFORMATION& info, bool noFollow) {
    ItemStatus status;
    // Every reparse point counts as a link: what it leads to is not part of
    // the item, and it is never followed.
    if (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        status.type = ItemType::link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.type = ItemType::folder;
    else
        status.type = ItemType::file;
    if (status.type == ItemType::file) {
        status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        status.allocated = (status.size + clusterSize - 1) / clusterSize * clusterSize;
        // No mode bits: whether a file runs is decided by its name.
        status.runnableByOwner = true;
    }
    return status;
}

ItemStatus itemStatus(const char* path) {
    return statusOf(path, true);
}

ItemStatus targetStatus(const char* path) {
    return statusOf(path, false);
}

int setItemMode(const char* path, unsigned) {
    const ItemStatus status = itemStatus(path);
    if (status.error != 0)
        return status.error;
    return status.type == ItemType::link ? EOPNOTSUPP : 0;
}

int makeFolder(const char* path) {
    if (::CreateDirectoryW(widePath(path).c_str(), nullptr))
        return 0;
    const int error = lastErrno();
    // A drive's root ("C:") answers with other errors, though it is there.
    if (error != EEXIST && targetStatus(path).error == 0)
        return EEXIST;
    return error;
}

std::string resolvedPath(const char* path) {
    const QString canonical = QFileInfo(QString::fromUtf8(path)).canonicalFilePath();
    return canonical.toStdString();
}
