#pragma once

#include <string>
#include <vector>

// Reading what items hold, never through a link, for comparing trees. Paths
// are in their byte form (platform/PathBytes.h).

// 0 when both files hold the same bytes, -1 when they differ, or the error
// that stopped the reading.
int compareFileContents(const char* first, const char* second);

// Where the link at path points, as it is stored; empty when path is no
// link, cannot be read, or the system has no readable link targets.
std::string linkTarget(const char* path);

// The names in the folder at path ("." and ".." left out), unsorted; none
// when path is a link or cannot be listed.
std::vector<std::string> folderNames(const char* path);
