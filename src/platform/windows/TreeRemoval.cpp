#include "TreeRemoval.h"

#include "WinFiles.h"
#include "platform/FilePrimitives.h"

#include <cerrno>
#include <vector>

namespace {

// Clears the read-only attribute, which would refuse the deletion.
void makeWritable(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

int removeFile(const std::wstring& path, DWORD attributes) {
    makeWritable(path, attributes);
    return ::DeleteFileW(path.c_str()) ? 0 : lastErrno();
}

int removeFolder(const std::wstring& path, DWORD attributes) {
    makeWritable(path, attributes);
    return ::RemoveDirectoryW(path.c_str()) ? 0 : lastErrno();
}

int removeTreeAt(const std::string& path) {
    ItemInfo info;
    if (const int error = itemInfo(path, info))
        return error;
    const std::wstring widePath = wide(path);
    if (!info.isDirectory())
        return removeFile(widePath, info.attributes);
    if (info.isLink()) // a link to a folder goes as a folder, its target stays
        return removeFolder(widePath, info.attributes);

    // Streams too: where they are listed as entries of their own, the folder
    // is empty only once they are gone.
    std::vector<std::string> names;
    int firstError = listDirectory(path, names, true);
    for (const std::string& name : names) {
        const std::string child = joinPathBytes(path, name);
        int error;
        if (name.find(':') != std::string::npos)
            error = ::DeleteFileW(wide(child).c_str()) ? 0 : lastErrno();
        else
            error = removeTreeAt(child);
        if (error != 0 && error != ENOENT && firstError == 0)
            firstError = error;
    }
    if (const int error = removeFolder(widePath, info.attributes); error != 0 && firstError == 0)
        firstError = error;
    return firstError;
}

} // namespace

int removeTree(const std::string& path) {
    const int error = removeTreeAt(path);
    // Wine keeps a stream as a file of its own beside the item; on NTFS it
    // went with the item.
    if (error == 0)
        ::DeleteFileW(wide(path + kMarkStream).c_str());
    return error;
}
