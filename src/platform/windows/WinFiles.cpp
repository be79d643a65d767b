#include "WinFiles.h"

#include "platform/FilePrimitives.h"

#include <cerrno>

WinHandle::~WinHandle() {
    if (valid())
        ::CloseHandle(m_handle);
}

std::wstring wide(const std::string& utf8) {
    return widePath(utf8.c_str());
}

std::string utf8(const std::wstring& wide) {
    return utf8Name(wide.c_str());
}

bool ItemInfo::isLink() const {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

int itemInfo(const std::string& path, ItemInfo& info) {
    // A search takes '*', '?', '<', '>' and '"' in the last name for
    // wildcards and would answer with another item; no name holds them.
    const std::size_t separator = path.find_last_of("/\\");
    if (path.find_first_of("*?<>\"", separator == std::string::npos ? 0 : separator + 1) !=
        std::string::npos)
        return ENOENT;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(wide(path).c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        ::FindClose(find);
        info.attributes = data.dwFileAttributes;
        info.reparseTag = data.dwReserved0;
        return 0;
    }
    // A drive's root has no entry of its own to find.
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastErrno();
    info.attributes = attributes;
    info.reparseTag = 0;
    return 0;
}

int listDirectory(const std::string& folder, std::vector<std::string>& names, bool withStreams) {
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileExW(wide(joinPathBytes(folder, "*")).c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : errnoFromWin32(error);
    }
    int result = 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || (!withStreams && name.find(L':') != name.npos))
            continue;
        names.push_back(utf8(name));
    } while (::FindNextFileW(find, &data));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES)
        result = errnoFromWin32(error);
    ::FindClose(find);
    return result;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    // Another program (a virus scanner, the search indexer) often holds a
    // file that was just written for a moment, and that refuses a rename of
    // it or of a folder with it inside; short waits let that pass. Still
    // refused after about one and a half seconds, the item is in use.
    for (int attempt = 1;
         !::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH); ++attempt) {
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt > 12)
            return errnoFromWin32(error);
        ::Sleep(20 * static_cast<DWORD>(attempt));
    }
    // On NTFS the streams moved with the item, and its old name has none
    // left. Wine keeps a stream as a file of its own beside the item, which
    // stays behind unless it is moved too.
    ::MoveFileExW(wide(from + kMarkStream).c_str(), wide(to + kMarkStream).c_str(),
                  MOVEFILE_WRITE_THROUGH);
    return 0;
}
