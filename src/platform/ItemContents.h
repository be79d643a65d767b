#pragma once

#include "ItemStatus.h"

#include <memory>
#include <string>
#include <vector>

// Reading what items hold, never through a link, for comparing trees. Paths
// are in their byte form (platform/PathBytes.h).

// One item in a folder, as the folder's listing tells it.
struct FolderEntry {
    std::string name;
    // What the listing says the item is, links never followed; missing when
    // the listing does not say (some file systems never do).
    ItemType type = ItemType::missing;
};

// A folder held open while what is in it is read: its items are reached by
// their names, so the system does not look the folder's whole path up again
// for each of them. Never opened through a link.
class FolderReader {
public:
    explicit FolderReader(const std::string& path);
    // The folder name inside parent, reached through the open parent.
    FolderReader(const FolderReader& parent, const std::string& name);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    const std::string& path() const { return m_path; }
    // 0 when the folder is open, else the error that kept it from opening.
    int error() const { return m_error; }
    // Appends the items in the folder ("." and ".." left out), unsorted; call
    // it once. 0, or the error that kept them from being listed in full.
    int entries(std::vector<FolderEntry>& entries);
    // Whether the open folder carries the quarantine mark (platform/Quarantine.h).
    bool carriesMark() const;
    // What the item name in the folder is, never through a link.
    ItemStatus status(const std::string& name) const;

private:
    friend class FileContentComparer;
    struct Open; // what the system holds open
    std::string m_path;
    int m_error = 0;
    std::unique_ptr<Open> m_open;
};

// Compares what files hold, byte for byte. One object reads every pair it is
// given through the same two buffers, so comparing a tree's worth of files
// allocates once. Use an object from one thread at a time.
class FileContentComparer {
public:
    FileContentComparer();
    ~FileContentComparer();
    FileContentComparer(const FileContentComparer&) = delete;
    FileContentComparer& operator=(const FileContentComparer&) = delete;

    // What compare() answers when an item is no regular file by the time it
    // is opened: a pipe, a folder or a device put in a file's place.
    static constexpr int notAFile = -2;

    // 0 when both files hold the same bytes, -1 when they differ, notAFile,
    // or the error that stopped the opening or the reading. Each file is
    // opened once, never through a link and without waiting (a pipe put in
    // a file's place never holds the comparison up), and its status is read
    // from the open file before any byte: files of different sizes differ
    // unread.
    int compare(const char* first, const char* second);

    // The same for the items called name in two open folders. When both
    // opened as regular files, what they are (as their open files tell) is
    // stored in the statuses, and with secondMarked whether the second one
    // carries the quarantine mark. Several threads may use the same folders
    // at once, each with its own comparer.
    int compare(const FolderReader& firstFolder, const FolderReader& secondFolder,
                const std::string& name, ItemStatus& firstStatus, ItemStatus& secondStatus,
                bool* secondMarked = nullptr);

private:
    std::unique_ptr<char[]> m_buffers; // both halves
};

// The same for a single pair.
int compareFileContents(const char* first, const char* second);

// Where the link at path points, as it is stored; empty when path is no
// link, cannot be read, or the system has no readable link targets.
std::string linkTarget(const char* path);

// The names in the folder at path ("." and ".." left out), unsorted; none
// when path is a link or cannot be listed.
std::vector<std::string> folderNames(const char* path);
