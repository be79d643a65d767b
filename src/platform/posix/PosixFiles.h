#pragma once

#include "platform/ItemStatus.h"

#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Small POSIX helpers shared by the file operations.

// An open file descriptor, closed when the object goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and reports a late write error (network file systems give them here).
    int close();

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// What a file type from a mode (S_IFMT bits) or a folder entry (DT_*) is.
ItemType itemTypeFromMode(mode_t mode);
ItemType itemTypeFromEntry(unsigned char type);

// The status an lstat() or fstat() answered.
ItemStatus statusFromStat(const struct stat& st);

// Appends the names in the folder dirFd ("." and ".." left out); 0 or the error met.
int listDirectory(int dirFd, std::vector<std::string>& names);

// Sets the mode of the item name in dirFd, never through a link: the item is
// opened without following links and changed through its descriptor, so a
// link swapped in between cannot redirect the change, and no /proc is
// needed. A link answers EOPNOTSUPP, as the system does for a link's mode.
// Returns 0 or the error.
int setModeNoFollow(int dirFd, const char* name, mode_t mode);
