/*
 * Meets the helper's file-system needs with POSIX calls: lstat reports a link as a link rather
 * than its target, and readdir lists a folder while telling its end apart from a read error.
 */
#include "Folder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

bool examine(const std::string& path, EntryKind& kind) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    kind = S_ISLNK(st.st_mode)   ? EntryKind::link
           : S_ISDIR(st.st_mode) ? EntryKind::folder
                                 : EntryKind::other;
    return true;
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on error; only errno, cleared before each call,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // closedir may change errno, so the reading error is kept and restored for the caller.
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return complete;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
