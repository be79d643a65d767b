/*
 * Single-use wrappers: each call builds its own comparer or folder reader, uses it for one request
 * and drops it.
 */
#include "ItemContents.h"

int compareFileContents(const char* first, const char* second) {
    return FileContentComparer().compare(first, second);
}

std::vector<std::string> folderNames(const char* path) {
    std::vector<FolderEntry> entries;
    // The listing's error is ignored, so whatever entries were appended before a failure are
    // returned.
    FolderReader(path).entries(entries);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (FolderEntry& entry : entries)
        names.push_back(std::move(entry.name));
    return names;
}
