#include "platform/ItemStatus.h"

#include "PosixFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

ItemType typeOf(mode_t mode) {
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
    return ItemType::blockDevice;
}

ItemStatus statusOf(const struct stat& st) {
    ItemStatus status;
    status.type = typeOf(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    status.permissions = st.st_mode & 07777;
    status.runnableByOwner = (st.st_mode & S_IXUSR) != 0;
    return status;
}

ItemStatus failure(int error) {
    ItemStatus status;
    status.error = error;
    return status;
}

} // namespace

ItemStatus itemStatus(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0)
        return failure(errno);
    return statusOf(st);
}

ItemStatus targetStatus(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0)
        return failure(errno);
    return statusOf(st);
}

int setItemMode(const char* path, unsigned mode) {
    return setModeNoFollow(AT_FDCWD, path, static_cast<mode_t>(mode));
}

int makeFolder(const char* path) {
    return ::mkdir(path, 0777) == 0 ? 0 : errno;
}

std::string resolvedPath(const char* path) {
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}
