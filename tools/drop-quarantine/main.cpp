// Drop Quarantine: removes the download quarantine mark from the path it is
// given and from everything below it. Links are never followed: what a link
// points to may lie outside the folder it was asked to clean.
//
//   Drop Quarantine PATH
//
// Exit status: 0 when nothing below PATH (PATH included) is marked any more,
// 1 when a mark remains or a folder could not be read, 2 on wrong usage.

#include "platform/Quarantine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <dirent.h>

namespace {

bool isMarked(const char* path) {
    return QuarantineAttribute::probeNoFollow(path) >= 0;
}

// Clears path (not a link) and returns whether it is free of the mark now.
bool clearItem(const std::string& path) {
    if (QuarantineAttribute::removeNoFollow(path.c_str()) != 0 &&
        errno != QuarantineAttribute::missingError) {
        const int error = errno;
        if (isMarked(path.c_str())) {
            std::fprintf(stderr, "cannot clear %s: %s\n", path.c_str(), std::strerror(error));
            return false;
        }
    }
    return true;
}

// Clears everything below the folder at path; false when anything stays marked
// or cannot be examined.
bool clearBelow(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool clean = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
                clean = false;
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string child = path + "/" + entry->d_name;
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) {
            std::fprintf(stderr, "cannot examine %s: %s\n", child.c_str(), std::strerror(errno));
            clean = false;
            continue;
        }
        if (S_ISLNK(st.st_mode))
            continue;
        clean = clearItem(child) && clean;
        if (S_ISDIR(st.st_mode))
            clean = clearBelow(child) && clean;
    }
    ::closedir(dir);
    return clean;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s PATH\n", argc > 0 ? argv[0] : "drop-quarantine");
        return 2;
    }
    std::string root = argv[1];
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0) {
        std::fprintf(stderr, "cannot examine %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    if (S_ISLNK(st.st_mode))
        return 0; // a link carries no mark of its own here, and its target is not ours to change
    bool clean = clearItem(root);
    if (S_ISDIR(st.st_mode))
        clean = clearBelow(root) && clean;
    return clean ? 0 : 1;
}
