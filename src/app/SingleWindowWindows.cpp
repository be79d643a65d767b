#include "SingleWindow.h"

#include "platform/windows/KnownFolders.h"

#include <QCryptographicHash>
#include <QDir>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

QString claimFolder() {
    return localAppDataPath() + u"/Quorvin"_s;
}

} // namespace

// A named pipe. Pipe names are shared by the whole machine, so the name is
// drawn from this user's own folder; the server lets only this user connect.
QString SingleWindow::socketPath() {
    const QByteArray folder = claimFolder().toLower().toUtf8();
    return u"quorvin-"_s +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32));
}

QString SingleWindow::lockPath() {
    return claimFolder() + u"/quorvin.lock"_s;
}

// The lock is the lock file open without sharing: no other process can open
// it until the holder closes it or ends.
SingleWindow::Lock SingleWindow::tryLock() {
    QDir().mkpath(claimFolder());
    const HANDLE file = ::CreateFileW(QDir::toNativeSeparators(lockPath()).toStdWString().c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? Lock::heldByOther : Lock::unavailable;
    m_lock = reinterpret_cast<std::intptr_t>(file);
    return Lock::taken;
}

void SingleWindow::releaseLock() {
    if (m_lock != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_lock));
    m_lock = -1;
}
