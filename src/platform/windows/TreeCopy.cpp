#include "TreeCopy.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The attributes a copy keeps; the rest (compression, encryption, sparse,
// offline) belong to how the source is stored, not to what it is.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Ends a copy at the first failure, with what the copy reports.
struct CopyStop {
    CopyOutcome outcome;
};

constexpr ULONG kSymlinkRelative = 1;  // SYMLINK_FLAG_RELATIVE
constexpr DWORD kUnprivilegedLink = 2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE

// The parts of a reparse point's data that name a link's target.
struct LinkReparseData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};

class TreeCopier {
public:
    // Throws CopyStop.
    void copyItem(const std::string& from, const std::string& to, const ItemInfo& info) {
        if (info.isLink())
            copyLink(from, to, info);
        else if (info.isDirectory())
            copyDirectory(from, to, info);
        else
            copyFile(from, to);
    }

private:
    [[noreturn]] void fail(int error) const { throw CopyStop{{error, m_relative}}; }
    [[noreturn]] void failWithLastError() const { fail(lastErrno()); }

    void copyFile(const std::string& from, const std::string& to) {
        WinHandle in(::CreateFileW(
            wide(from).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in.valid())
            failWithLastError();
        BY_HANDLE_FILE_INFORMATION source;
        if (!::GetFileInformationByHandle(in.get(), &source))
            failWithLastError();
        WinHandle out(::CreateFileW(wide(to).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.valid())
            failWithLastError();
        copyContents(in.get(), out.get());
        copyMark(from, to);
        finish(out.get(), source);
        out.reset();
        setAttributes(to, source.dwFileAttributes);
    }

    void copyDirectory(const std::string& from, const std::string& to, const ItemInfo& info) {
        if (!::CreateDirectoryW(wide(to).c_str(), nullptr))
            failWithLastError();
        std::vector<std::string> names;
        if (const int error = listDirectory(from, names))
            fail(error);
        const std::size_t base = m_relative.size();
        for (const std::string& name : names) {
            m_relative.append("/").append(name);
            const std::string child = joinPathBytes(from, name);
            ItemInfo childInfo;
            if (const int error = itemInfo(child, childInfo))
                fail(error);
            copyItem(child, joinPathBytes(to, name), childInfo);
            m_relative.resize(base);
        }
        copyMark(from, to);
        // Times last: adding the content changed them.
        WinHandle in(openDirectory(from, FILE_READ_ATTRIBUTES));
        WinHandle out(openDirectory(to, FILE_WRITE_ATTRIBUTES));
        BY_HANDLE_FILE_INFORMATION source;
        if (!in.valid() || !out.valid() || !::GetFileInformationByHandle(in.get(), &source))
            failWithLastError();
        if (!::SetFileTime(out.get(), &source.ftCreationTime, &source.ftLastAccessTime,
                           &source.ftLastWriteTime))
            failWithLastError();
        out.reset();
        setAttributes(to, info.attributes);
    }

    // A symbolic link is made again with its own target; a junction becomes
    // a symbolic link to the same folder. Either is never followed. Making a
    // link may need a privilege or developer mode; without it the copy fails
    // and says so, rather than copy what the link points to.
    void copyLink(const std::string& from, const std::string& to, const ItemInfo& info) {
        WinHandle link(::CreateFileW(
            wide(from).c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!link.valid())
            failWithLastError();
        std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD length = 0;
        if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                               static_cast<DWORD>(buffer.size()), &length, nullptr))
            failWithLastError();
        const std::wstring target = linkTarget(buffer, length);
        DWORD flags = kUnprivilegedLink;
        if (info.isDirectory())
            flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
        if (!::CreateSymbolicLinkW(wide(to).c_str(), target.c_str(), flags)) {
            // Older systems refuse the flag for unprivileged links.
            if (::GetLastError() != ERROR_INVALID_PARAMETER ||
                !::CreateSymbolicLinkW(wide(to).c_str(), target.c_str(),
                                       flags & ~kUnprivilegedLink))
                failWithLastError();
        }
    }

    std::wstring linkTarget(const std::vector<char>& buffer, DWORD length) const {
        LinkReparseData data;
        if (length < sizeof data)
            fail(EINVAL);
        std::memcpy(&data, buffer.data(), sizeof data);
        // The path buffer follows the header; a symbolic link has a flags
        // field before it.
        std::size_t pathStart = sizeof data;
        bool relative = false;
        if (data.tag == IO_REPARSE_TAG_SYMLINK) {
            ULONG linkFlags = 0;
            if (length < pathStart + sizeof linkFlags)
                fail(EINVAL);
            std::memcpy(&linkFlags, buffer.data() + pathStart, sizeof linkFlags);
            relative = (linkFlags & kSymlinkRelative) != 0;
            pathStart += sizeof linkFlags;
        } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
            fail(ENOTSUP);
        }
        const auto text = [&](WORD offset, WORD bytes) {
            if (pathStart + offset + bytes > length)
                fail(EINVAL);
            std::wstring result(bytes / sizeof(wchar_t), L'\0');
            std::memcpy(result.data(), buffer.data() + pathStart + offset, bytes);
            return result;
        };
        std::wstring target = text(data.substituteOffset, data.substituteLength);
        if (!relative && target.rfind(L"\\??\\", 0) == 0) {
            // "\??\C:\x" is the kernel's form; the print name is the user's.
            const std::wstring print = text(data.printOffset, data.printLength);
            target = print.empty() ? target.substr(4) : print;
        }
        if (target.empty())
            fail(EINVAL);
        return target;
    }

    void copyContents(HANDLE in, HANDLE out) {
        if (m_buffer.empty())
            m_buffer.resize(std::size_t(1) << 17);
        for (;;) {
            DWORD read = 0;
            if (!::ReadFile(in, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &read,
                            nullptr))
                failWithLastError();
            if (read == 0)
                return;
            DWORD written = 0;
            for (DWORD at = 0; at < read; at += written) {
                if (!::WriteFile(out, m_buffer.data() + at, read - at, &written, nullptr))
                    failWithLastError();
            }
        }
    }

    // The mark travels with the file: CopyFileW would carry the stream on
    // NTFS, but not everywhere, so it is copied by name. A source without
    // one is the usual case.
    void copyMark(const std::string& from, const std::string& to) {
        WinHandle in(::CreateFileW(wide(from + kMarkStream).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!in.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_INVALID_NAME)
                return;
            fail(errnoFromWin32(error));
        }
        WinHandle out(::CreateFileW(wide(to + kMarkStream).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!out.valid())
            failWithLastError();
        copyContents(in.get(), out.get());
        if (!::FlushFileBuffers(out.get()))
            failWithLastError();
    }

    // Times, and the data on the disk before the copy takes anything's place.
    void finish(HANDLE out, const BY_HANDLE_FILE_INFORMATION& source) {
        if (!::SetFileTime(out, &source.ftCreationTime, &source.ftLastAccessTime,
                           &source.ftLastWriteTime))
            failWithLastError();
        if (!::FlushFileBuffers(out))
            failWithLastError();
    }

    // Attributes last: a read-only item was still writable while it was filled.
    void setAttributes(const std::string& to, DWORD attributes) {
        const DWORD kept = attributes & kKeptAttributes;
        if (kept != 0 && !::SetFileAttributesW(wide(to).c_str(), kept))
            failWithLastError();
    }

    static HANDLE openDirectory(const std::string& path, DWORD access) {
        return ::CreateFileW(wide(path).c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }

    std::string m_relative;
    std::vector<char> m_buffer;
};

} // namespace

CopyOutcome copyTree(const std::string& from, const std::string& to, const ItemInfo& info) {
    try {
        TreeCopier().copyItem(from, to, info);
    } catch (const CopyStop& stop) {
        return stop.outcome;
    }
    return {};
}
