#pragma once

// What the helper needs of the file system besides the mark: examining an
// item without following a link, listing a folder, and the arguments.

#include <string>
#include <vector>

enum class EntryKind { link, folder, other };

// The kind of the item itself, never a link's target; false with errno set
// when it cannot be examined.
bool examine(const std::string& path, EntryKind& kind);

// Appends the names in the folder ("." and ".." left out, and on Windows the
// "FILE:STREAM" entries that Wine lists for streams); false with errno set
// when the folder cannot be read to its end.
bool listFolder(const std::string& path, std::vector<std::string>& names);

// The program's arguments, paths in their byte form (UTF-8 on Windows).
std::vector<std::string> programArguments(int argc, char** argv);
