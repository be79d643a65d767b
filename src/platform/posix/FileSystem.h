#pragma once

#include "platform/DiskSpace.h"

#include <cstdint>
#include <sys/types.h>

// The file-system services that differ between systems, used by the tree
// copy, the staged swap and the space check. Each returns 0 or an errno value.

// Swaps the two names atomically: each then names what the other named.
// EINVAL or ENOTSUP where the file system cannot do it; the caller falls
// back to renames.
int exchangeEntries(int fromDir, const char* fromName, int toDir, const char* toName);

// Renames, failing with EEXIST when the new name is taken. Where the file
// system cannot refuse atomically, a plain rename after a check.
int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);

// Copies up to length bytes from in to out at their current offsets, inside
// the kernel where the system can. Returns the bytes copied (0 at the end),
// or -1 with errno set; EXDEV, ENOSYS, EINVAL or EOPNOTSUPP mean "not here",
// and the caller copies by reading and writing.
ssize_t copyFileContents(int in, int out, size_t length);

// Writes everything cached for the file system that holds fd to its device.
int makeFileSystemDurable(int fd);

// Writes the folder's own entries (names added, removed, renamed) to its device.
int makeFolderDurable(int folderFd);

// availableSpace() is declared in platform/DiskSpace.h.
