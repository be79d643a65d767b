#include "platform/ItemContents.h"

#include "Win32Support.h"
#include "platform/ItemStatus.h"

#include <cstring>
#include <vector>

namespace {

// Reads as much as asked unless the file ends first; the count read, or -1
// with errno set.
long long readFully(HANDLE file, char* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer + done, size - done, &got, nullptr)) {
            errno = lastErrno();
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

int compareFileContents(const char* first, const char* second) {
    const Win32Handle a(openItem(widePath(first), GENERIC_READ, true));
    if (!a.valid())
        return lastErrno();
    const Win32Handle b(openItem(widePath(second), GENERIC_READ, true));
    if (!b.valid())
        return lastErrno();
    constexpr DWORD chunk = 256 * 1024;
    std::vector<char> left(chunk);
    std::vector<char> right(chunk);
    for (;;) {
        const long long l = readFully(a.get(), left.data(), chunk);
        const long long r = readFully(b.get(), right.data(), chunk);
        if (l < 0 || r < 0)
            return errno;
        if (l != r || std::memcmp(left.data(), right.data(), static_cast<size_t>(l)) != 0)
            return -1;
        if (l < static_cast<long long>(chunk))
            return 0;
    }
}

// Reparse points carry no target that compares as text here; two links
// compare equal, and a link where a file belongs is told by its type.
std::string linkTarget(const char*) {
    return std::string();
}

std::vector<std::string> folderNames(const char* path) {
    std::vector<std::string> names;
    if (itemStatus(path).type != ItemType::folder)
        return names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileW((widePath(path) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        // Wine lists a file's streams as entries named "FILE:STREAM"; NTFS
        // never lists a name with ':'.
        if (name == L"." || name == L".." || name.find(L':') != std::wstring::npos)
            continue;
        names.push_back(utf8Name(entry.cFileName));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}
