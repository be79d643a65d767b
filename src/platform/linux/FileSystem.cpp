/*
 * Linux versions of the file layer's calls on open folders and descriptors. Most return 0 or the
 * error number instead of -1 with errno; copyFileContents keeps the system call's own convention.
 */
#include "../posix/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int exchangeEntries(int fromDir, const char* fromName, int toDir, const char* toName) {
    return ::renameat2(fromDir, fromName, toDir, toName, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) {
    if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0)
        return 0;
    // renameat2 answers EINVAL where the file system lacks the flag; other errors are returned
    // unchanged.
    if (errno != EINVAL)
        return errno;
    // Older file systems: the names are ours and random, so a check suffices.
    struct stat st;
    if (::fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, fromName, toDir, toName) == 0 ? 0 : errno;
}

// Bytes copied, 0 at end of input, or -1 with errno; null offsets use and advance both
// descriptors' positions.
ssize_t copyFileContents(int in, int out, size_t length) {
    return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
}

// Flushes the whole file system that holds fd, not only that file.
int makeFileSystemDurable(int fd) {
    return ::syncfs(fd) == 0 ? 0 : errno;
}

int makeFolderDurable(int folderFd) {
    return ::fsync(folderFd) == 0 ? 0 : errno;
}

int availableSpace(const char* path, std::uint64_t* bytes) {
    // f_bavail counts blocks free to unprivileged users, in f_frsize units: 1000 blocks of 4096
    // bytes give 4096000.
    struct statvfs info;
    if (::statvfs(path, &info) != 0)
        return errno;
    *bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return 0;
}
