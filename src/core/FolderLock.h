#pragma once

#include <QString>

#include <cstdint>

// An exclusive lock on a folder for the life of the object, so that two
// installations never work in the same folder at once, whichever processes or
// users run them. No file is left behind, and the lock ends with the process,
// also when the process is killed: an flock() on an open descriptor of the
// folder on POSIX systems, a named mutex for the folder's file identity on
// Windows.
//
// Within one process the lock nests: a FolderLock on a folder that this
// process holds already shares that lock (an installer holds its folder for
// the whole step, and the copies it makes there lock it again).
class FolderLock {
public:
    // Locks the folder at path, without waiting. Throws InstallerError: code
    // busyCode with busyMessage() when another process holds the lock, or a file-system
    // error when the folder cannot be opened. Where the file system cannot
    // lock at all, the lock is a no-op.
    explicit FolderLock(const QString& folder);
    // The same for a folder already open as the POSIX descriptor folderFd,
    // which stays the caller's. Not on Windows.
    FolderLock(int folderFd, const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static constexpr int busyCode = 20;
    static QString busyMessage(const QString& folder);

private:
    void acquire(int folderFd, const QString& folder);

    // The folder's identity: device and inode, or volume and file ID.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};
