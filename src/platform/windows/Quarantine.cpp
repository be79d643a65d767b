#include "../Quarantine.h"

#include "Win32Support.h"

// The Mark of the Web: the alternate data stream "Zone.Identifier" of a file
// or folder. Its presence alone matters; removing it is what "Unblock" does.
// Plain C++ without Qt: the helper program builds this file too.
namespace QuarantineAttribute {

const char name[] = "Zone.Identifier";
// As on Linux: ENODATA when the item has no mark, ENOENT when there is no item.
const int missingError = ENODATA;

namespace {

std::wstring streamOf(const char* path) {
    // Whole, so that a path that passes MAX_PATH only with the stream's name
    // takes the extended form too.
    return widePath((std::string(path) + ":Zone.Identifier").c_str());
}

// Sets errno after a stream could not be opened or deleted: a stream that is
// not there means no mark, unless the item itself is missing.
void setStreamError(const char* path, bool noFollow) {
    const int error = lastErrno();
    if (error == ENOENT) {
        const Win32Handle item(openItem(widePath(path), FILE_READ_ATTRIBUTES, noFollow));
        errno = item.valid() ? missingError : ENOENT;
        return;
    }
    errno = error;
}

long probeStream(const char* path, bool noFollow) {
    if (*path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const Win32Handle stream(openItem(streamOf(path), FILE_READ_ATTRIBUTES, noFollow));
    if (!stream.valid()) {
        setStreamError(path, noFollow);
        return -1;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(stream.get(), &size))
        return 0; // there, though its size cannot be read
    return static_cast<long>(size.QuadPart);
}

int deleteStream(const std::wstring& stream, const char* path, bool noFollow) {
    if (::DeleteFileW(stream.c_str()))
        return 0;
    setStreamError(path, noFollow);
    return -1;
}

// The path that the item at path leads to, links resolved; empty with errno
// set when it cannot be opened.
std::wstring finalPath(const char* path) {
    const Win32Handle item(openItem(widePath(path), 0, false));
    if (!item.valid()) {
        errno = lastErrno();
        return std::wstring();
    }
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            item.get(), resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            errno = lastErrno();
            return std::wstring();
        }
        if (length < resolved.size()) {
            resolved.resize(length);
            return resolved;
        }
        resolved.resize(length);
    }
}

} // namespace

long probe(const char* path) {
    return probeStream(path, false);
}

// A stream's name that ends in a link names the link's own stream, so the
// link is resolved first.
int remove(const char* path) {
    if (*path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const std::wstring target = finalPath(path);
    if (target.empty())
        return -1;
    return deleteStream(target + L":Zone.Identifier", path, false);
}

long probeNoFollow(const char* path) {
    return probeStream(path, true);
}

int removeNoFollow(const char* path) {
    if (*path == '\0') {
        errno = ENOENT;
        return -1;
    }
    return deleteStream(streamOf(path), path, true);
}

} // namespace QuarantineAttribute
