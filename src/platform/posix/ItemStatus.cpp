/*
 * Answers status questions and makes small changes for items named by path, with each failure
 * returned as an errno value. itemStatus describes a link itself (lstat), while targetStatus
 * describes what the link points to (stat).
 */
#include "platform/ItemStatus.h"

#include "PosixFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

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
    return statusFromStat(st);
}

ItemStatus targetStatus(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0)
        return failure(errno);
    return statusFromStat(st);
}

int setItemMode(const char* path, unsigned mode) {
    return setModeNoFollow(AT_FDCWD, path, static_cast<mode_t>(mode));
}

int makeFolder(const char* path) {
    return ::mkdir(path, 0777) == 0 ? 0 : errno;
}

std::string resolvedPath(const char* path) {
    char resolved[PATH_MAX];
    // A path that realpath cannot resolve gives an empty string.
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}
