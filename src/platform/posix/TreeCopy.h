#pragma once

#include "platform/FilePrimitives.h"

#include <sys/stat.h>

// Copies the item srcName in srcDir (st: its lstat) to dstName in dstDir,
// which must not exist yet: a folder with its whole content, links as links
// (never followed), modes, times and extended attributes kept. What was
// copied of a failed copy stays for the caller to remove.
CopyOutcome copyTree(int srcDir, const char* srcName, int dstDir, const char* dstName,
                     const struct stat& st);
