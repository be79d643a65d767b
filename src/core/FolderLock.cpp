#include "FolderLock.h"

#include "FileOps.h"
#include "InstallerError.h"
#include "platform/PathBytes.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// The folders each thread of this process holds: each locked once, and
// released when the last FolderLock on it goes. A lock nests within one
// thread only (an install step and the copies it makes); another thread of
// the same process meets it as any other process does, so that nothing read
// or settled on one thread slips into a transaction running on another.
// Keyed by the primitives too, so that stand-in primitives never meet the
// system's locks.
struct HeldLock {
    std::unique_ptr<HeldFolderLock> lock; // null where the file system cannot lock
    int holders;
};
using HeldKey = std::tuple<const FilePrimitives*, FileId, std::thread::id>;

std::mutex heldMutex;
std::map<HeldKey, HeldLock>& heldLocks() {
    static std::map<HeldKey, HeldLock> locks;
    return locks;
}

QString openFailed(const QString& folder) {
    return u"Could not open the folder %1"_s.arg(shownPath(folder));
}

} // namespace

QString FolderLock::busyMessage(const QString& folder) {
    return u"Another installation into %1 is running. Try again when it has finished."_s.arg(
        shownPath(folder));
}

FolderLock::FolderLock(const QString& folder, FilePrimitives& files)
    : m_files(files) {
    const QByteArray path = pathBytes(folder);
    if (path.isEmpty() || path.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, openFailed(folder));
    int error = 0;
    const std::unique_ptr<OpenFolder> open = files.openFolder(path.toStdString(), error);
    if (!open)
        throw InstallerError::fromErrno(error, openFailed(folder));
    acquire(*open, folder);
}

FolderLock::FolderLock(OpenFolder& folder, const QString& displayPath, FilePrimitives& files)
    : m_files(files) {
    acquire(folder, displayPath);
}

void FolderLock::acquire(OpenFolder& folder, const QString& displayPath) {
    if (const int error = m_files.identifyFolder(folder, m_id))
        throw InstallerError::fromErrno(error, openFailed(displayPath));

    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    const HeldKey key{&m_files, m_id, std::this_thread::get_id()};
    if (const auto held = locks.find(key); held != locks.end()) {
        ++held->second.holders;
        return;
    }
    int error = 0;
    std::unique_ptr<HeldFolderLock> lock = m_files.lock(folder, error);
    if (error == EWOULDBLOCK)
        throw InstallerError::installer(busyCode, busyMessage(displayPath));
    if (!lock && error != 0)
        throw InstallerError::fromErrno(error, openFailed(displayPath));
    locks.emplace(key, HeldLock{std::move(lock), 1});
}

FolderLock::~FolderLock() {
    std::lock_guard guard(heldMutex);
    auto& locks = heldLocks();
    const auto held = locks.find(HeldKey{&m_files, m_id, std::this_thread::get_id()});
    if (held == locks.end() || --held->second.holders > 0)
        return;
    locks.erase(held); // ends the lock
}
