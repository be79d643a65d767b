#include "platform/ItemContents.h"

#include "PosixFiles.h"
#include "platform/Quarantine.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t chunk = 128 * 1024;

// Reads as much as asked unless the file ends first; the count read, or -1.
ssize_t readFully(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A file opened for reading, never through a link, with its status read from
// the open file. Without waiting: a pipe or a device put where the file was
// opens at once and is then turned away.
struct OpenedFile {
    FileDescriptor fd;
    struct stat status {};
    int outcome = 0; // 0, notAFile, or the error
};

OpenedFile openRegularFile(int folderFd, const char* name) {
    OpenedFile file;
    file.fd = FileDescriptor(
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.fd.valid() || ::fstat(file.fd.get(), &file.status) != 0)
        file.outcome = errno;
    else if (!S_ISREG(file.status.st_mode))
        file.outcome = FileContentComparer::notAFile;
    return file;
}

// Opens both files and compares the bytes they held when their status was
// read: a read that asks for no more than that needs no further one to meet
// the end. The statuses, when asked for, are set once both files are open.
int compareFiles(int firstFolder, const char* first, int secondFolder, const char* second,
                 char* left, ItemStatus* firstStatus, ItemStatus* secondStatus,
                 bool* secondMarked) {
    const OpenedFile a = openRegularFile(firstFolder, first);
    if (a.outcome != 0)
        return a.outcome;
    const OpenedFile b = openRegularFile(secondFolder, second);
    if (b.outcome != 0)
        return b.outcome;
    if (firstStatus && secondStatus) {
        *firstStatus = statusFromStat(a.status);
        *secondStatus = statusFromStat(b.status);
    }
    if (secondMarked)
        *secondMarked = QuarantineAttribute::probeOpen(b.fd.get()) >= 0;
    if (a.status.st_size != b.status.st_size)
        return -1;
    char* const right = left + chunk;
    for (auto remaining = static_cast<std::uint64_t>(a.status.st_size); remaining > 0;) {
        const size_t want = remaining < chunk ? static_cast<size_t>(remaining) : chunk;
        const ssize_t l = readFully(a.fd.get(), left, want);
        if (l < 0)
            return errno;
        const ssize_t r = readFully(b.fd.get(), right, want);
        if (r < 0)
            return errno;
        if (l != r || std::memcmp(left, right, static_cast<size_t>(l)) != 0)
            return -1;
        if (static_cast<size_t>(l) < want)
            return 0; // both ended early at the same byte: shortened alike since
        remaining -= want;
    }
    return 0;
}

// Opens the folder name in the folder folderFd for reading, never through a
// link; 0 or the error.
int openFolder(int folderFd, const char* name, DirHandle& dir) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    dir.reset(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return 0;
}

} // namespace

struct FolderReader::Open {
    explicit Open(DIR* opened)
        : dir(opened) {}
    DirHandle dir;
};

FolderReader::FolderReader(const std::string& path)
    : m_path(path)
    , m_open(std::make_unique<Open>(nullptr)) {
    m_error = openFolder(AT_FDCWD, path.c_str(), m_open->dir);
    if (m_error != 0)
        m_open.reset();
}

FolderReader::FolderReader(const FolderReader& parent, const std::string& name)
    : m_path(parent.m_path + "/" + name) {
    if (!parent.m_open) {
        m_error = parent.m_error;
        return;
    }
    m_open = std::make_unique<Open>(nullptr);
    m_error = openFolder(::dirfd(parent.m_open->dir.get()), name.c_str(), m_open->dir);
    if (m_error != 0)
        m_open.reset();
}

FolderReader::~FolderReader() = default;

int FolderReader::entries(std::vector<FolderEntry>& entries) {
    if (!m_open)
        return m_error;
    errno = 0;
    while (const dirent* entry = ::readdir(m_open->dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            entries.push_back(FolderEntry{name, itemTypeFromEntry(entry->d_type)});
        errno = 0;
    }
    return errno;
}

bool FolderReader::carriesMark() const {
    return m_open && QuarantineAttribute::probeOpen(::dirfd(m_open->dir.get())) >= 0;
}

ItemStatus FolderReader::status(const std::string& name) const {
    ItemStatus status;
    struct stat st;
    if (!m_open)
        status.error = m_error;
    else if (::fstatat(::dirfd(m_open->dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        status.error = errno;
    else
        status = statusFromStat(st);
    return status;
}

FileContentComparer::FileContentComparer()
    : m_buffers(new char[2 * chunk]) {}

FileContentComparer::~FileContentComparer() = default;

int FileContentComparer::compare(const char* first, const char* second) {
    return compareFiles(AT_FDCWD, first, AT_FDCWD, second, m_buffers.get(), nullptr, nullptr,
                        nullptr);
}

int FileContentComparer::compare(const FolderReader& firstFolder, const FolderReader& secondFolder,
                                 const std::string& name, ItemStatus& firstStatus,
                                 ItemStatus& secondStatus, bool* secondMarked) {
    for (const FolderReader* folder : {&firstFolder, &secondFolder}) {
        if (!folder->m_open)
            return folder->m_error;
    }
    return compareFiles(::dirfd(firstFolder.m_open->dir.get()), name.c_str(),
                        ::dirfd(secondFolder.m_open->dir.get()), name.c_str(), m_buffers.get(),
                        &firstStatus, &secondStatus, secondMarked);
}

std::string linkTarget(const char* path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path, target.data(), target.size());
    target.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return target;
}
