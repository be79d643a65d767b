/*
 * Gives descriptors and folder listings owners that close them, and turns stat modes and
 * folder-entry types into ItemType and ItemStatus. It also lists, or changes the mode of, items
 * relative to an open folder; each helper that returns an int answers 0 or an errno value.
 */
#include "PosixFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // Skipping self-assignment matters: closing first would close the very descriptor about to
        // be taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::close() {
    const int result = ::close(m_fd);
    // Set to -1 whatever close answered, so the destructor never closes it a second time.
    m_fd = -1;
    return result;
}

ItemType itemTypeFromMode(mode_t mode) {
    if (S_ISREG(mode))
        return ItemType::file;
    if (S_ISDIR(mode))
        return ItemType::folder;
    if (S_ISLNK(mode))
        return ItemType::link;
    if (S_ISFIFO(mode))
        return ItemType::pipe;
    if (S_ISSOCK(mode))
        return ItemType::socket;
    if (S_ISCHR(mode))
        return ItemType::characterDevice;
    // A mode that none of the checks above matched is reported as a block device.
    return ItemType::blockDevice;
}

ItemType itemTypeFromEntry(unsigned char type) {
    // DTTOIF turns a DT_ value into mode type bits so both share one mapping; DT_UNKNOWN tells
    // nothing and becomes missing.
    return type == DT_UNKNOWN ? ItemType::missing : itemTypeFromMode(DTTOIF(type));
}

ItemStatus statusFromStat(const struct stat& st) {
    ItemStatus status;
    status.type = itemTypeFromMode(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    // st_blocks counts 512-byte units, so 8 blocks are 4096 allocated bytes.
    status.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    status.permissions = st.st_mode & 07777;
    status.runnableByOwner = (st.st_mode & S_IXUSR) != 0;
    return status;
}

int listDirectory(int dirFd, std::vector<std::string>& names) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Cleared before each readdir, so a null answer with errno still 0 means the end and a nonzero
    // errno means an error.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno;
}

int setModeNoFollow(int dirFd, const char* name, mode_t mode) {
    // Non-blocking, so that a pipe never holds the open up; read access is
    // what a folder needs, write access the fallback for a file its owner
    // may not read.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor item(::openat(dirFd, name, O_RDONLY | flags));
    if (!item.valid() && errno == EACCES)
        item = FileDescriptor(::openat(dirFd, name, O_WRONLY | flags));
    if (!item.valid())
        return errno == ELOOP ? EOPNOTSUPP : errno;
    return ::fchmod(item.get(), mode) == 0 ? 0 : errno;
}
