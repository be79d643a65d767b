#pragma once

#include "core/StagingNames.h"

#include <string>
#include <sys/stat.h>

// Copies the item srcName in srcDir (st: its lstat) to dstName in dstDir,
// which must not exist yet: a folder with its whole content, links as links
// (never followed), modes, times and extended attributes kept. Throws
// CopyFailure; what was copied so far stays for the caller to remove.
void copyTree(int srcDir, const char* srcName, int dstDir, const char* dstName,
              const struct stat& st);
