#pragma once

#include <cstdint>
#include <string>

// What one item in the file system is, read the way lstat reads it: a link
// is reported as a link, never followed. Paths are in their byte form
// (platform/PathBytes.h).

enum class ItemType { missing, file, folder, link, pipe, socket, characterDevice, blockDevice };

struct ItemStatus {
    ItemType type = ItemType::missing;
    int error = 0;                // why it could not be read (ENOENT when missing), else 0
    std::uint64_t size = 0;       // the bytes a file holds
    std::uint64_t allocated = 0;  // the bytes it takes on its device
    unsigned permissions = 0;     // the mode's permission bits; 0 where the system has none
    bool runnableByOwner = false; // every file counts as runnable where there are no mode bits
};

// The item itself; a link is never followed.
ItemStatus itemStatus(const char* path);
// What the path leads to, through links.
ItemStatus targetStatus(const char* path);

// Sets the permission bits of the item itself, never through a link's target
// (a link answers EOPNOTSUPP). Where the system has no mode bits, an existing
// item succeeds unchanged. Returns 0 or the error.
int setItemMode(const char* path, unsigned mode);

// Creates one folder; the user's umask decides its mode. 0, or the error
// (EEXIST when something already has the name).
int makeFolder(const char* path);

// The absolute path of what path leads to, every link resolved; empty when
// it cannot be had (nothing there).
std::string resolvedPath(const char* path);
