#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Fixtures on the real file system: quarantine marks, immutable files, a
// small file system that runs full, and tree snapshots to compare.

// The quarantine attribute's name on this system.
QByteArray quarantineAttributeName();
// Puts the mark on the item itself (never through a link); false on failure.
bool setQuarantineMark(const QString& path);
// Whether the item itself (not a link's target) carries the mark.
bool hasQuarantineMarkItself(const QString& path);
bool setUserAttribute(const QString& path, const QByteArray& name, const QByteArray& value);

// Makes a symbolic link (a relative target is taken from the link's folder);
// false where the system refuses (Windows without the privilege or developer
// mode) or, as Wine does, answers success without making one.
bool makeLink(const QString& target, const QString& link);

// Sets or clears the immutable flag, which stops even root from changing
// the item or its attributes. Returns an empty text or the reason it failed.
QString setImmutable(const QString& path, bool on);

// Every item below root, one line each, sorted: the relative path, its type,
// mode, link target or content digest, modification time and user.*
// attributes. Two trees are copies of each other when their lines are equal.
QStringList treeSnapshot(const QString& root);
// treeSnapshot() without the folders' modification times: creating and
// removing a staging copy beside an item touches its folder, nothing else.
QStringList contentSnapshot(const QString& root);

// The names in a folder, sorted, hidden ones included.
QStringList folderEntries(const QString& folder);

void writeFileWithMode(const QString& path, const QByteArray& content, int mode);
// An executable shell script.
void writeScript(const QString& path, const QByteArray& body);
int fileMode(const QString& path); // lstat's permission bits, -1 when missing

// Runs work on a thread of its own that has given up the capabilities that
// let root ignore file permissions, so permission bits count there as they
// do for an ordinary user. Returns an empty text or why it was impossible.
QString runWithFilePermissionsEnforced(const std::function<void()>& work);

// A tmpfs of the given size mounted on a temporary folder for the object's
// lifetime; mounting needs privileges, so check mounted() and skip with reason().
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QByteArray& size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
