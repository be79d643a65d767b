// The file fixtures on Windows. The quarantine mark is the Mark of the Web:
// the alternate data stream Zone.Identifier of a file. Windows has no
// immutable flag, no mode bits beyond read-only, no capabilities to drop and
// no tmpfs; those fixtures say so, and the tests that need them skip.

#include "FileFixtures.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString streamPath(const QString& path) {
    return path + u':' + QString::fromLatin1(quarantineAttributeName());
}

} // namespace

QByteArray quarantineAttributeName() {
    return QByteArrayLiteral("Zone.Identifier");
}

bool setUserAttribute(const QString&, const QByteArray&, const QByteArray&) {
    return false;
}

bool setQuarantineMark(const QString& path) {
    // What a browser writes for a download from the internet (zone 3).
    QFile stream(streamPath(path));
    const QByteArray mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.org/\r\n";
    return stream.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           stream.write(mark) == mark.size();
}

bool hasQuarantineMarkItself(const QString& path) {
    return QFile::exists(streamPath(path));
}

QString setImmutable(const QString&, bool) {
    return u"Windows has no immutable flag"_s;
}

namespace {

void snapshotInto(const QString& root, const QString& relative, QStringList& lines) {
    const QString path = root + relative;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        lines.append(relative + u" missing"_s);
        return;
    }
    QString detail;
    QChar type = u'?';
    if (info.isSymLink()) {
        type = u'l';
        detail = info.symLinkTarget();
    } else if (info.isFile()) {
        type = u'f';
        detail = QString::fromLatin1(
            QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
    } else if (info.isDir()) {
        type = u'd';
    }
    const QString mtime = info.isSymLink()
                              ? QString()
                              : QString::number(info.lastModified().toMSecsSinceEpoch()) + u".0"_s;
    const QString mark = hasQuarantineMarkItself(path)
                             ? u"Zone.Identifier="_s + QString::fromUtf8(readFile(streamPath(path)))
                             : QString();
    lines.append(u"%1 %2 %3 %4 %5 [%6]"_s.arg(relative.isEmpty() ? u"."_s : relative, type,
                                              info.isWritable() ? u"rw"_s : u"r"_s, detail, mtime,
                                              mark));
    if (info.isDir() && !info.isSymLink()) {
        for (const QString& name : folderEntries(path))
            snapshotInto(root, relative + u'/' + name, lines);
    }
}

} // namespace

QStringList treeSnapshot(const QString& root) {
    QStringList lines;
    snapshotInto(root, QString(), lines);
    return lines;
}

QStringList contentSnapshot(const QString& root) {
    static const QRegularExpression folderTime(u"^(.* d \\S+ ) \\d+\\.\\d+ (\\[.*\\])$"_s);
    QStringList lines = treeSnapshot(root);
    for (QString& line : lines)
        line.replace(folderTime, u"\\1 \\2"_s);
    return lines;
}

QStringList folderEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    // Under Wine a stream is kept as a file of its own beside its file, and
    // listings show it; Windows never lists a name with ':'.
    names.removeIf([](const QString& name) { return name.contains(u':'); });
    names.sort();
    return names;
}

void writeFileWithMode(const QString& path, const QByteArray& content, int mode) {
    writeFile(path, content);
    // Windows keeps only whether the owner may write.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    QFile::setPermissions(path, permissions);
}

void writeScript(const QString& path, const QByteArray& body) {
    writeFileWithMode(path, "@echo off\r\n" + body + "\r\n", 0755);
}

int fileMode(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    // Every file may be run; only the write permission is the file's own.
    return info.isWritable() ? 0755 : 0555;
}

QString runWithFilePermissionsEnforced(const std::function<void()>&) {
    return u"Windows has no capabilities to give up"_s;
}

SmallFileSystem::SmallFileSystem(const QByteArray&) {
    m_reason = u"Windows has no tmpfs to mount"_s;
}

SmallFileSystem::~SmallFileSystem() = default;
