// Drop Quarantine: removes the download quarantine mark from the path it is
// given and from everything below it. Links are never followed: what a link
// points to may lie outside the folder it was asked to clean.
//
//   Drop Quarantine PATH
//
// Exit status: 0 when nothing below PATH (PATH included) is marked any more,
// 1 when a mark remains or a folder could not be read, 2 on wrong usage.

#include "Folder.h"
#include "platform/Quarantine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    std::vector<std::string> names;
    bool clean = true;
    if (!listFolder(path, names)) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        clean = false;
    }
    for (const std::string& name : names) {
        const std::string child = path + "/" + name;
        EntryKind kind;
        if (!examine(child, kind)) {
            std::fprintf(stderr, "cannot examine %s: %s\n", child.c_str(), std::strerror(errno));
            clean = false;
            continue;
        }
        if (kind == EntryKind::link)
            continue;
        clean = clearItem(child) && clean;
        if (kind == EntryKind::folder)
            clean = clearBelow(child) && clean;
    }
    return clean;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = programArguments(argc, argv);
    if (arguments.size() != 2 || arguments[1].empty()) {
        std::fprintf(stderr, "usage: %s PATH\n",
                     arguments.empty() ? "drop-quarantine" : arguments[0].c_str());
        return 2;
    }
    std::string root = arguments[1];
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    EntryKind kind;
    if (!examine(root, kind)) {
        std::fprintf(stderr, "cannot examine %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    if (kind == EntryKind::link)
        return 0; // a link carries no mark of its own here, and its target is not ours to change
    bool clean = clearItem(root);
    if (kind == EntryKind::folder)
        clean = clearBelow(root) && clean;
    return clean ? 0 : 1;
}
