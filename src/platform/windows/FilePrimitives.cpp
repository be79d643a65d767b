#include "platform/FilePrimitives.h"

#include "TreeCopy.h"
#include "TreeRemoval.h"
#include "WinFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

// Windows has no calls relative to an open folder: a folder here is its path,
// and a name in it is found by joining the two. Nothing is held open, so the
// protocol may rename what it needs to; the folder lock keeps other
// installations out meanwhile.

namespace {

class WinFolder final : public OpenFolder {
public:
    explicit WinFolder(std::string path)
        : m_path(std::move(path)) {}
    const std::string& path() const override { return m_path; }

private:
    std::string m_path;
};

std::string pathOf(OpenFolder& folder, const std::string& name) {
    return joinPathBytes(folder.path(), name);
}

// The UTF-16 form of one name, never turned into a path of its own.
std::wstring wideName(const std::string& name) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), result.data(),
                              length);
    return result;
}

// The volume and file index of the item open as handle: the same for every
// name of it, and kept when it is renamed within its volume.
int idOfHandle(const WinHandle& handle, FileId& id, DWORD* attributes = nullptr) {
    if (!handle.valid())
        return lastErrno();
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info))
        return lastErrno();
    id = FileId{info.dwVolumeSerialNumber,
                (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (attributes)
        *attributes = info.dwFileAttributes;
    return 0;
}

ItemKind kindOfInfo(const ItemInfo& info) {
    if (info.isLink())
        return ItemKind::link;
    return info.isDirectory() ? ItemKind::folder : ItemKind::file;
}

// A named mutex is the lock: the system releases it (as abandoned) when the
// process dies, and it leaves no file behind. It belongs to the thread that
// took it, so the lock ends on the thread that took it, as a scoped lock does.
class WinFolderLock final : public HeldFolderLock {
public:
    explicit WinFolderLock(HANDLE mutex)
        : m_mutex(mutex) {}
    ~WinFolderLock() override {
        ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
    }
    WinFolderLock(const WinFolderLock&) = delete;
    WinFolderLock& operator=(const WinFolderLock&) = delete;

private:
    HANDLE m_mutex;
};

// The mutex for the folder, named after its volume and file index so that
// every path to the folder meets the same one. It is open to every user, so
// that installations by different users see each other; in the session's own
// namespace where the global one is refused.
HANDLE openLockMutex(const FileId& id) {
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
        attributes.lpSecurityDescriptor = &descriptor;
    for (const wchar_t* scope : {L"Global", L"Local"}) {
        wchar_t name[96];
        std::swprintf(name, sizeof name / sizeof name[0], L"%ls\\Quorvin-folder-%08llx-%016llx",
                      scope, static_cast<unsigned long long>(id.device),
                      static_cast<unsigned long long>(id.index));
        if (const HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name))
            return mutex;
    }
    return nullptr;
}

// The path the system resolves path to, links followed, with backslashes
// and without the extended prefix; the full path where the item cannot be
// opened.
std::wstring resolvedPath(const std::string& path) {
    const std::wstring given = wide(path);
    const WinHandle handle(openItem(given, FILE_READ_ATTRIBUTES, false));
    std::wstring buffer(32768, L'\0');
    DWORD length = 0;
    if (handle.valid())
        length = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
    if (length == 0 || length >= buffer.size())
        length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                    nullptr);
    if (length == 0 || length >= buffer.size())
        buffer = given;
    else
        buffer.resize(length);
    for (wchar_t& c : buffer) {
        if (c == L'/')
            c = L'\\';
    }
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buffer = L"\\" + buffer.substr(7);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0)
        buffer = buffer.substr(4);
    return buffer;
}

class WinFilePrimitives final : public FilePrimitives {
public:
    std::unique_ptr<OpenFolder> openFolder(const std::string& path, int& error) override {
        // Opened to see what the path leads to, links followed.
        const WinHandle handle(openItem(wide(path), FILE_READ_ATTRIBUTES, false));
        FileId id;
        DWORD attributes = 0;
        if ((error = idOfHandle(handle, id, &attributes)) != 0)
            return nullptr;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = ENOTDIR;
            return nullptr;
        }
        return std::make_unique<WinFolder>(path);
    }

    std::unique_ptr<OpenFolder> openChildFolder(OpenFolder& folder, const std::string& name,
                                                int& error) override {
        const std::string path = pathOf(folder, name);
        ItemInfo info;
        if ((error = itemInfo(path, info)) != 0)
            return nullptr;
        if (info.isLink())
            error = ELOOP;
        else if (!info.isDirectory())
            error = ENOTDIR;
        if (error != 0)
            return nullptr;
        return std::make_unique<WinFolder>(path);
    }

    int makeFolder(OpenFolder& folder, const std::string& name, bool hidden) override {
        const std::wstring path = wide(pathOf(folder, name));
        if (!::CreateDirectoryW(path.c_str(), nullptr))
            return lastErrno();
        // Hiding only keeps it out of sight; a folder left visible works the same.
        if (hidden)
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
        return 0;
    }

    int removeEmptyFolder(OpenFolder& folder, const std::string& name) override {
        // RemoveDirectoryW would take a link to a folder away too: only a
        // folder itself is removed here.
        const std::string path = pathOf(folder, name);
        ItemInfo info;
        if (const int error = itemInfo(path, info))
            return error;
        if (info.isLink() || !info.isDirectory())
            return ENOTDIR;
        return ::RemoveDirectoryW(wide(path).c_str()) ? 0 : lastErrno();
    }

    int kindOf(OpenFolder& folder, const std::string& name, ItemKind& kind) override {
        ItemInfo info;
        if (const int error = itemInfo(pathOf(folder, name), info)) {
            kind = ItemKind::missing;
            return error == ENOENT ? 0 : error;
        }
        kind = kindOfInfo(info);
        return 0;
    }

    int kindAt(const std::string& path, ItemKind& kind) override {
        ItemInfo info;
        if (const int error = itemInfo(path, info))
            return error;
        kind = kindOfInfo(info);
        return 0;
    }

    int identify(OpenFolder& folder, const std::string& name, FileId& id) override {
        return idOfHandle(
            WinHandle(openItem(wide(pathOf(folder, name)), FILE_READ_ATTRIBUTES, true)), id);
    }

    int identifyFolder(OpenFolder& folder, FileId& id) override {
        // The folder that was opened: where its path is a link, the link's
        // target, as it is for every name looked up in it.
        return idOfHandle(WinHandle(openItem(wide(folder.path()), FILE_READ_ATTRIBUTES, false)),
                          id);
    }

    int list(OpenFolder& folder, std::vector<std::string>& names) override {
        return listDirectory(folder.path(), names);
    }

    CopyOutcome copy(const std::string& source, OpenFolder& folder,
                     const std::string& name) override {
        ItemInfo info;
        if (const int error = itemInfo(source, info))
            return {error, {}};
        return copyTree(source, pathOf(folder, name), info);
    }

    int exchange(OpenFolder&, const std::string&, OpenFolder&, const std::string&) override {
        // Windows cannot swap two names in one step.
        return ENOTSUP;
    }

    int renameNoReplace(OpenFolder& from, const std::string& fromName, OpenFolder& to,
                        const std::string& toName) override {
        return ::renameNoReplace(pathOf(from, fromName), pathOf(to, toName));
    }

    int removeTree(OpenFolder& folder, const std::string& name) override {
        return ::removeTree(pathOf(folder, name));
    }

    int writeFile(OpenFolder& folder, const std::string& name, const std::string& bytes) override {
        WinHandle file(
            ::CreateFileW(wide(pathOf(folder, name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid())
            return lastErrno();
        for (std::size_t written = 0; written < bytes.size();) {
            DWORD n = 0;
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
            if (!::WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr))
                return lastErrno();
            written += n;
        }
        if (!::FlushFileBuffers(file.get()))
            return lastErrno();
        return ::CloseHandle(file.release()) ? 0 : lastErrno();
    }

    int readFile(OpenFolder& folder, const std::string& name, std::size_t maxBytes,
                 std::string& bytes) override {
        // Folders and reparse points open too, so that they are refused
        // rather than read through.
        WinHandle file(::CreateFileW(
            wide(pathOf(folder, name)).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid())
            return lastErrno();
        if (::GetFileType(file.get()) != FILE_TYPE_DISK)
            return EINVAL;
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file.get(), &info))
            return lastErrno();
        if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            return EINVAL;
        bytes.assign(maxBytes, '\0');
        std::size_t filled = 0;
        while (filled < maxBytes) {
            DWORD n = 0;
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(maxBytes - filled, 1u << 30));
            if (!::ReadFile(file.get(), bytes.data() + filled, chunk, &n, nullptr))
                return lastErrno();
            if (n == 0)
                break;
            filled += n;
        }
        bytes.resize(filled);
        return 0;
    }

    // Nothing is left to flush here: every file a copy or the record writes
    // is flushed with FlushFileBuffers as it is finished, and a flush of the
    // whole volume would need an administrator.
    int syncFileSystem(OpenFolder&) override { return 0; }

    // Every rename is written through (MOVEFILE_WRITE_THROUGH), so the
    // folder's entries are on disk once each rename has returned.
    int syncFolder(OpenFolder&) override { return 0; }

    std::unique_ptr<HeldFolderLock> lock(OpenFolder& folder, int& error) override {
        FileId id;
        if ((error = identifyFolder(folder, id)) != 0)
            return nullptr;
        // Without a mutex, or when waiting on it fails, the system cannot
        // lock: the lock is left out rather than refusing to install at all.
        const HANDLE mutex = openLockMutex(id);
        if (!mutex)
            return nullptr;
        switch (::WaitForSingleObject(mutex, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: // its holder died: ours now
            return std::make_unique<WinFolderLock>(mutex);
        case WAIT_TIMEOUT:
            error = EWOULDBLOCK;
            break;
        default:
            break;
        }
        ::CloseHandle(mutex);
        return nullptr;
    }

    bool liesInside(OpenFolder& folder, const std::string& name,
                    const std::string& source) override {
        std::wstring inside = resolvedPath(source);
        std::wstring destination = resolvedPath(folder.path());
        if (destination.empty() || destination.back() != L'\\')
            destination += L'\\';
        destination += wideName(name);
        if (inside.empty() || inside.back() != L'\\')
            inside += L'\\';
        // Names compare without case, as the file system does.
        return destination.size() >= inside.size() &&
               ::CompareStringOrdinal(destination.c_str(), static_cast<int>(inside.size()),
                                      inside.c_str(), static_cast<int>(inside.size()),
                                      TRUE) == CSTR_EQUAL;
    }

    // A name is up to 255 UTF-16 units; counting its UTF-8 bytes, and never
    // cutting a character, stays within that.
    NameLimits nameLimits() const override { return {255, true}; }
};

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

FilePrimitives& systemFilePrimitives() {
    static WinFilePrimitives primitives;
    return primitives;
}

ParentAndName splitPathBytes(std::string path) {
    while (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') // "C:name": relative to the drive
            return {path.substr(0, 2), path.substr(2)};
        return {".", path};
    }
    std::string parent = path.substr(0, separator);
    // A drive's root and the file system's root keep their separator.
    if (parent.empty() || (parent.size() == 2 && parent[1] == ':'))
        parent = path.substr(0, separator + 1);
    return {parent, path.substr(separator + 1)};
}

std::string joinPathBytes(const std::string& folder, const std::string& name) {
    if (!folder.empty() && isSeparator(folder.back()))
        return folder + name;
    return folder + "/" + name;
}

bool isUsableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // ':' names a stream; '*', '?', '<', '>' and '"' match other names in a
    // search; none of these, nor a control character, is in a file's name.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32 || isSeparator(c) ||
            std::string_view(":*?<>\"|").find(c) != std::string_view::npos)
            return false;
    }
    // Windows drops a name's trailing dots and spaces, so such a name would
    // lead to another item ("..." to the folder itself).
    return name.back() != '.' && name.back() != ' ';
}
