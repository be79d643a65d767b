#include "core/FolderLock.h"

#include "WinFiles.h"
#include "core/InstallerError.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The folders this process holds: each locked once, by a named mutex, and
// released when the last FolderLock on it goes. The mutex is named after the
// folder's volume and file ID, so every path to the folder meets the same
// one, and the system releases it (as abandoned) when the process dies.
// A mutex belongs to the thread that took it: a FolderLock is released on
// the thread that made it, as an install step does.
struct HeldLock {
    HANDLE mutex; // nullptr where the system could not lock
    int holders;
};

std::mutex heldMutex;
std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock>& heldLocks() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> locks;
    return locks;
}

// The mutex for the folder, open to every user so that installations by
// different users see each other; in the session's own namespace where the
// global one is refused.
HANDLE openLockMutex(std::uint64_t volume, std::uint64_t fileId) {
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
        attributes.lpSecurityDescriptor = &descriptor;
    for (const wchar_t* scope : {L"Global", L"Local"}) {
        wchar_t name[96];
        std::swprintf(name, sizeof name / sizeof name[0], L"%ls\\Quorvin-folder-%08llx-%016llx",
                      scope, static_cast<unsigned long long>(volume),
                      static_cast<unsigned long long>(fileId));
        if (const HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name))
            return mutex;
    }
    return nullptr;
}

} // namespace

QString FolderLock::busyMessage(const QString& folder) {
    return u"Another installation into %1 is running. Try again when it has finished."_s.arg(
        folder);
}

FolderLock::FolderLock(const QString& folder) {
    const QString whatFailed = u"Could not open the folder %1"_s.arg(folder);
    const WinHandle handle(::CreateFileW(wide(nativePath(folder)).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
    if (!handle.valid())
        throw InstallerError::fromErrno(lastErrno(), whatFailed);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info))
        throw InstallerError::fromErrno(lastErrno(), whatFailed);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw InstallerError::fromErrno(ENOTDIR, whatFailed);
    m_device = info.dwVolumeSerialNumber;
    m_inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;

    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    if (const auto held = locks.find({m_device, m_inode}); held != locks.end()) {
        ++held->second.holders;
        return;
    }
    // Without a mutex, or when waiting on it fails, the system cannot lock:
    // the lock is left out rather than refusing to install at all.
    HANDLE mutex = openLockMutex(m_device, m_inode);
    if (mutex) {
        // An abandoned mutex was held by a process that died: ours now.
        const DWORD state = ::WaitForSingleObject(mutex, 0);
        if (state == WAIT_TIMEOUT) {
            ::CloseHandle(mutex);
            throw InstallerError::installer(busyCode, busyMessage(folder));
        }
        if (state != WAIT_OBJECT_0 && state != WAIT_ABANDONED) {
            ::CloseHandle(mutex);
            mutex = nullptr;
        }
    }
    locks.emplace(std::pair{m_device, m_inode}, HeldLock{mutex, 1});
}

FolderLock::~FolderLock() {
    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    const auto held = locks.find({m_device, m_inode});
    if (held == locks.end() || --held->second.holders > 0)
        return;
    if (const HANDLE mutex = held->second.mutex) {
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }
    locks.erase(held);
}
