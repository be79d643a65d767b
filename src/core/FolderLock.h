#pragma once

#include "platform/FilePrimitives.h"

#include <QString>

// An exclusive lock on a folder for the life of the object, so that two
// installations never work in the same folder at once, whichever processes or
// users run them. No file is left behind, and the lock ends with the process,
// also when the process is killed.
//
// Within one thread the lock nests: a FolderLock on a folder that this
// thread holds already shares that lock (an installer holds its folder for
// the whole step, and the copies it makes there lock it again). A FolderLock
// ends on the thread that made it.
class FolderLock {
public:
    // Locks the folder at path, without waiting. Throws InstallerError: code
    // busyCode with busyMessage() when another process holds the lock, or a
    // file-system error when the folder cannot be opened. Where the file
    // system cannot lock at all, the lock is a no-op.
    explicit FolderLock(const QString& folder, FilePrimitives& files = systemFilePrimitives());
    // The same for a folder already open; folder stays the caller's.
    FolderLock(OpenFolder& folder, const QString& displayPath, FilePrimitives& files);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static constexpr int busyCode = 20;
    static QString busyMessage(const QString& folder);

private:
    void acquire(OpenFolder& folder, const QString& displayPath);

    FilePrimitives& m_files;
    FileId m_id;
};
