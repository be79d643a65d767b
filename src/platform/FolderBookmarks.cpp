/*
 * Records each start and stop of folder access under a mutex. A start is recorded before the
 * access check, even when access is refused, and accessEvents returns a copy.
 */
#include "FolderBookmarks.h"

bool FolderBookmarks::startAccess(const QString& folder) {
    {
        std::lock_guard lock(m_mutex);
        m_events.append({AccessEvent::Kind::start, folder});
    }
    return mayReadAndSearch(folder);
}

void FolderBookmarks::stopAccess(const QString& folder) {
    std::lock_guard lock(m_mutex);
    m_events.append({AccessEvent::Kind::stop, folder});
}

QList<FolderBookmarks::AccessEvent> FolderBookmarks::accessEvents() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}
