/*
 * Implements the file primitives with descriptor-relative POSIX calls. Each folder is a
 * PosixFolder holding an open descriptor and the path it was opened by; every method taking an
 * OpenFolder downcasts it through fdOf, so it must come from this implementation. Methods return 0
 * or an errno value, while the openers and the lock report theirs through an error argument. One
 * shared instance comes from systemFilePrimitives, and the helpers at the end split, join and
 * check byte paths.
 */
#include "platform/FilePrimitives.h"

#include "FileSystem.h"
#include "PosixFiles.h"
#include "TreeCopy.h"
#include "TreeRemoval.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_CLOEXEC keeps these descriptors out of programs this process starts.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Lookups go through the descriptor; the path serves only for joining child paths and for realpath
// in liesInside.
class PosixFolder final : public OpenFolder {
public:
    PosixFolder(FileDescriptor fd, std::string path)
        : m_fd(std::move(fd))
        , m_path(std::move(path)) {}
    const std::string& path() const override { return m_path; }
    int fd() const { return m_fd.get(); }

private:
    FileDescriptor m_fd;
    std::string m_path;
};

// An unchecked downcast: an OpenFolder from any other implementation here is undefined behaviour.
int fdOf(OpenFolder& folder) {
    return static_cast<PosixFolder&>(folder).fd();
}

// flock() belongs to the open file: the lock has a descriptor of its own, so
// it outlives the folder it was taken through.
class PosixFolderLock final : public HeldFolderLock {
public:
    explicit PosixFolderLock(FileDescriptor fd)
        : m_fd(std::move(fd)) {}

private:
    FileDescriptor m_fd;
};

// Takes the raw open result at once, so errno is read before a later call can change it: a
// negative fd gives null with that errno, anything else a folder with error 0.
std::unique_ptr<OpenFolder> folderFrom(int fd, std::string path, int& error) {
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixFolder>(FileDescriptor(fd), std::move(path));
}

// Devices, sockets and pipes fall to other; missing is set only by kindOf.
ItemKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return ItemKind::file;
    if (S_ISDIR(mode))
        return ItemKind::folder;
    if (S_ISLNK(mode))
        return ItemKind::link;
    return ItemKind::other;
}

// Device and inode name a file whatever path reached it.
FileId idOf(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class PosixFilePrimitives final : public FilePrimitives {
public:
    // The path may pass through links; only openChildFolder refuses them.
    std::unique_ptr<OpenFolder> openFolder(const std::string& path, int& error) override {
        return folderFrom(::open(path.c_str(), kFolderFlags), path, error);
    }

    std::unique_ptr<OpenFolder> openChildFolder(OpenFolder& folder, const std::string& name,
                                                int& error) override {
        std::unique_ptr<OpenFolder> child =
            folderFrom(::openat(fdOf(folder), name.c_str(), kFolderFlags | O_NOFOLLOW),
                       joinPathBytes(folder.path(), name), error);
        // O_DIRECTORY answers ENOTDIR before O_NOFOLLOW can answer ELOOP.
        struct stat st;
        // A link, to anything or to nothing, thus reports ELOOP however the open failed; error was
        // saved before fstatat runs, so that call cannot disturb it.
        if (error == ENOTDIR &&
            ::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            error = ELOOP;
        return child;
    }

    // Fails with EEXIST when the name is taken; the process umask reduces the mode.
    int makeFolder(OpenFolder& folder, const std::string& name, bool) override {
        // Hidden by its name alone here.
        return ::mkdirat(fdOf(folder), name.c_str(), 0755) == 0 ? 0 : errno;
    }

    // Fails rather than removing anything while the folder still has entries.
    int removeEmptyFolder(OpenFolder& folder, const std::string& name) override {
        return ::unlinkat(fdOf(folder), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }

    // A missing name is no error: 0 with kind missing. Other failures return errno and also leave
    // kind missing. Links are described, not followed.
    int kindOf(OpenFolder& folder, const std::string& name, ItemKind& kind) override {
        struct stat st;
        if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            kind = ItemKind::missing;
            return errno == ENOENT ? 0 : errno;
        }
        kind = kindOfMode(st.st_mode);
        return 0;
    }

    // Unlike kindOf, a missing path returns ENOENT, and kind is left unchanged on any failure.
    int kindAt(const std::string& path, ItemKind& kind) override {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return errno;
        kind = kindOfMode(st.st_mode);
        return 0;
    }

    int identify(OpenFolder& folder, const std::string& name, FileId& id) override {
        struct stat st;
        if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        id = idOf(st);
        return 0;
    }

    // Asks the descriptor, so the id stays that of the folder opened even if its path now names
    // something else.
    int identifyFolder(OpenFolder& folder, FileId& id) override {
        struct stat st;
        if (::fstat(fdOf(folder), &st) != 0)
            return errno;
        id = idOf(st);
        return 0;
    }

    int list(OpenFolder& folder, std::vector<std::string>& names) override {
        return listDirectory(fdOf(folder), names);
    }

    // lstat describes the source's own entry, so a source link reaches copyTree as a link.
    CopyOutcome copy(const std::string& source, OpenFolder& folder,
                     const std::string& name) override {
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0)
            return {errno, {}};
        return copyTree(AT_FDCWD, source.c_str(), fdOf(folder), name.c_str(), st);
    }

    int exchange(OpenFolder& first, const std::string& firstName, OpenFolder& second,
                 const std::string& secondName) override {
        // EINVAL and ENOSYS become ENOTSUP, so callers test one code; every other code passes
        // unchanged.
        const int error =
            exchangeEntries(fdOf(first), firstName.c_str(), fdOf(second), secondName.c_str());
        // File systems without the exchange answer in several ways.
        return error == EINVAL || error == ENOSYS ? ENOTSUP : error;
    }

    int renameNoReplace(OpenFolder& from, const std::string& fromName, OpenFolder& to,
                        const std::string& toName) override {
        // The :: prefix calls the free function from FileSystem.h; without it this member would
        // call itself.
        return ::renameNoReplace(fdOf(from), fromName.c_str(), fdOf(to), toName.c_str());
    }

    int removeTree(OpenFolder& folder, const std::string& name) override {
        return ::removeTree(fdOf(folder), name.c_str());
    }

    int writeFile(OpenFolder& folder, const std::string& name, const std::string& bytes) override {
        // O_EXCL makes an existing name fail with EEXIST, so nothing is overwritten, and
        // O_NOFOLLOW refuses a link there.
        FileDescriptor file(::openat(fdOf(folder), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid())
            return errno;
        // Short writes resume where they stopped: 10 bytes written as 6 then 4 end with written at
        // 10. A failure after the open leaves the partly written file in place.
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += static_cast<std::size_t>(n);
        }
        // The contents reach the device before success is reported, and a failing close counts
        // too.
        if (::fsync(file.get()) != 0)
            return errno;
        return file.close() == 0 ? 0 : errno;
    }

    int readFile(OpenFolder& folder, const std::string& name, std::size_t maxBytes,
                 std::string& bytes) override {
        // O_NONBLOCK keeps the open of a pipe from waiting for a writer and O_NOCTTY keeps a
        // terminal from becoming the controlling one; the regular-file check then rejects both.
        FileDescriptor file(::openat(fdOf(folder), name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.valid())
            return errno == ELOOP ? EINVAL : errno;
        struct stat st;
        if (::fstat(file.get(), &st) != 0)
            return errno;
        if (!S_ISREG(st.st_mode))
            return EINVAL;
        // Sized to maxBytes first, trimmed after: with maxBytes 4096 and a 100-byte file, reads
        // give 100 then 0 and bytes ends at 100. A longer file yields only its first maxBytes,
        // still returning 0.
        bytes.assign(maxBytes, '\0');
        std::size_t filled = 0;
        while (filled < maxBytes) {
            const ssize_t n = ::read(file.get(), bytes.data() + filled, maxBytes - filled);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        bytes.resize(filled);
        return 0;
    }

    int syncFileSystem(OpenFolder& folder) override {
        // One flush of the whole file system costs far less than one per file.
        return makeFileSystemDurable(fdOf(folder));
    }

    int syncFolder(OpenFolder& folder) override { return makeFolderDurable(fdOf(folder)); }

    // Outcomes: a lock with error 0; null with EWOULDBLOCK when another holder has it; null with
    // error 0 when the file system cannot lock; null with openat's errno. Callers must tell null
    // with 0 from null with an error.
    std::unique_ptr<HeldFolderLock> lock(OpenFolder& folder, int& error) override {
        // The lock rides on a descriptor of its own; flock conflicts between open files even
        // within one process, so a second lock on this folder gets EWOULDBLOCK.
        FileDescriptor own(::openat(fdOf(folder), ".", kFolderFlags));
        if (!own.valid()) {
            error = errno;
            return nullptr;
        }
        for (;;) {
            if (::flock(own.get(), LOCK_EX | LOCK_NB) == 0) {
                error = 0;
                return std::make_unique<PosixFolderLock>(std::move(own));
            }
            if (errno == EINTR)
                continue;
            // Errors other than contention mean the file system cannot lock.
            error = errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
            return nullptr;
        }
    }

    bool liesInside(OpenFolder& folder, const std::string& name,
                    const std::string& source) override {
        char sourceReal[PATH_MAX];
        char folderReal[PATH_MAX];
        // If either path cannot be resolved, the answer is false.
        if (!::realpath(source.c_str(), sourceReal) ||
            !::realpath(folder.path().c_str(), folderReal))
            return false;
        const std::string sourcePath = sourceReal;
        const std::string destination = joinPathBytes(folderReal, name);
        if (sourcePath == "/")
            return true;
        // The trailing / keeps /a/b from matching /a/bc. Source /a/b, folder /a/b/c, name x gives
        // /a/b/c/x, inside; folder /a with name b gives /a/b itself, not inside.
        return destination.compare(0, sourcePath.size() + 1, sourcePath + "/") == 0;
    }

    NameLimits nameLimits() const override { return {NAME_MAX, false}; }
};

} // namespace

// Built on first call; every caller shares this one object.
FilePrimitives& systemFilePrimitives() {
    static PosixFilePrimitives primitives;
    return primitives;
}

// Trailing slashes go first, a lone / excepted: /a/b/ gives /a and b, /b gives / and b, b gives .
// and b, and / gives / with an empty name, which isUsableName rejects.
ParentAndName splitPathBytes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// A folder already ending in / gets no second one: / and x give /x, /a and x give /a/x.
std::string joinPathBytes(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}
