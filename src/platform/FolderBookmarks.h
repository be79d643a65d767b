#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// Which item is at a path: its device and inode (on Windows the volume and
// the file index). A file renamed over the path has another identity than
// the one it replaced.
struct ItemIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const ItemIdentity&) const = default;
};
// None when nothing is at the path or it cannot be looked at.
std::optional<ItemIdentity> itemIdentity(const QString& path);

// Whether QSettings in its native format keeps the program's settings in a
// file. Windows keeps them in the registry instead, where a failed write
// shows in QSettings::status() itself.
bool nativeSettingsAreAFile();
// The file QSettings("Quorvin", "Quorvin") in its native format reads and
// writes; none where the settings are kept in no file.
std::optional<QString> nativeSettingsFile();

// Bookmarks of folders and access to them. Linux and Windows have no
// sandbox for this program: a bookmark is a record of the folder (see
// BookmarkRecord.h) that finds it again after a restart, access is granted
// when this process may read and search the folder, and giving access up
// changes nothing on disk. Every start and stop is recorded, so the
// points where access is taken and given up can be checked.
//
// Thread-safe: the install thread starts and stops access too.
class FolderBookmarks {
public:
    struct Resolved {
        QString path;
        bool stale = false; // the folder at the path is not the one bookmarked
    };
    struct AccessEvent {
        enum class Kind { start, stop };
        Kind kind;
        QString path;

        bool operator==(const AccessEvent&) const = default;
    };

    // Bookmark bytes for an existing folder, or none with the reason in error.
    std::optional<QByteArray> create(const QString& folder, QString* error) const;
    // The folder a bookmark names, or none with the reason in error when the
    // bytes are damaged, of an unknown version, or the folder is gone.
    std::optional<Resolved> resolve(const QByteArray& data, QString* error) const;

    // True when this process may read and search the folder.
    bool startAccess(const QString& folder);
    void stopAccess(const QString& folder);

    QList<AccessEvent> accessEvents() const;

private:
    static bool mayReadAndSearch(const QString& folder);

    mutable std::mutex m_mutex;
    QList<AccessEvent> m_events;
};
