/*
 * Reads at most maxBytes of a file into a SmallFileRead, or says why it could not. The path goes
 * to its byte form and then to UTF-16. Missing items and folders are turned away before the file
 * is opened, and non-disk handles after. One byte past the limit is read to tell whether the file
 * was longer.
 */
#include "platform/SmallFile.h"

#include "Win32Support.h"
#include "platform/PathBytes.h"

#include <windows.h>

namespace {

// Missing and notAFile results leave error at 0; only unreadable ones carry an errno value.
SmallFileRead failed(SmallFileRead::Outcome outcome, int error = 0) {
    SmallFileRead result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// Not-found errors mean "missing" with no errno; any other error is unreadable, with its errno
// equivalent.
SmallFileRead failedWith(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return failed(SmallFileRead::Outcome::missing);
    return failed(SmallFileRead::Outcome::unreadable, errnoFromWin32(error));
}

} // namespace

SmallFileRead readSmallFile(const QString& path, qsizetype maxBytes) {
    const QByteArray native = pathBytes(path);
    if (native.isEmpty() || native.contains('\0'))
        return failed(SmallFileRead::Outcome::unreadable, EINVAL);
    const std::wstring wide = widePath(native.constData());
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failedWith(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(SmallFileRead::Outcome::notAFile);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failedWith(::GetLastError());
    // Only a file on a disk is read: a pipe or a device never is.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return failed(SmallFileRead::Outcome::notAFile);
    }
    SmallFileRead result;
    result.outcome = SmallFileRead::Outcome::read;
    // Asks for one byte more than maxBytes so that a longer file shows itself: with maxBytes 4, a
    // 10-byte file fills 5, so truncated is true and 4 bytes are kept.
    result.bytes.resize(maxBytes + 1);
    qsizetype filled = 0;
    while (filled < result.bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file, result.bytes.data() + filled,
                        static_cast<DWORD>(result.bytes.size() - filled), &got, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            return failedWith(error);
        }
        // A read of zero bytes is the end of the file; a shorter file stops here with filled below
        // maxBytes + 1.
        if (got == 0)
            break;
        filled += got;
    }
    ::CloseHandle(file);
    result.truncated = filled > maxBytes;
    result.bytes.truncate(std::min(filled, maxBytes));
    return result;
}
