/*
 * Meets the helper's file-system needs with wide-character Win32 calls. UTF-8 paths go in as
 * UTF-16 and names come back as UTF-8, and Win32 errors become errno values for the caller.
 */
#include "Folder.h"

#include "platform/windows/Win32Support.h"

#include <shellapi.h>

bool examine(const std::string& path, EntryKind& kind) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path.c_str()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = lastErrno();
        return false;
    }
    // Every reparse point counts as a link and is never followed.
    kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::link
           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::folder
                                                       : EntryKind::other;
    return true;
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
    WIN32_FIND_DATAW entry;
    // The pattern "path\*" matches every entry of the folder, and the first one is already in
    // entry.
    const HANDLE search = ::FindFirstFileW((widePath(path.c_str()) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        errno = lastErrno();
        return false;
    }
    do {
        const std::wstring name = entry.cFileName;
        // A name holding ':' is a stream as Wine lists it; NTFS never lists one, so skipping these
        // changes nothing there.
        if (name == L"." || name == L".." || name.find(L':') != std::wstring::npos)
            continue;
        names.push_back(utf8Name(entry.cFileName));
    } while (::FindNextFileW(search, &entry));
    // The loop ends when FindNextFileW fails; only ERROR_NO_MORE_FILES means the folder was read
    // to its end.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        errno = errnoFromWin32(error);
        return false;
    }
    return true;
}

// The ANSI argv cannot hold every name, so the arguments are read as UTF-16.
std::vector<std::string> programArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    // On failure an empty list is returned, which main reports as wrong usage.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8Name(wide[i]));
    ::LocalFree(wide);
    return arguments;
}
