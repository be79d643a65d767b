/*
 * Implements the file fixtures with Win32 calls. treeSnapshot walks a tree depth first through
 * snapshotInto, which writes one fixed-format line per item. It takes child names from
 * folderEntries, so stream entries are never treated as items. contentSnapshot rewrites those
 * lines afterwards to drop folder times. Functions needing user attributes, capabilities or a
 * mount return their refusal at once.
 */
#include "FileFixtures.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <windows.h>

// The fixtures on Windows: the quarantine mark is the Zone.Identifier stream
// (under Wine a file of its own beside the item, which listings leave out as
// NTFS does), modes are the read-only attribute, and there is neither an
// immutable flag nor a file system to mount.

using namespace Qt::StringLiterals;

namespace {

// Every Win32 call in this file gets its path through here, with backslashes; appending
// ":Zone.Identifier" to a path names that item's stream.
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

QByteArray readStream(const QString& path) {
    // The stream is opened with all three sharing modes, so other open handles do not block the
    // read. Backup semantics lets the same call open a folder's stream. A missing stream returns
    // an empty array.
    const HANDLE in = ::CreateFileW(wide(path + u":Zone.Identifier"_s).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return QByteArray();
    QByteArray content;
    char buffer[4096];
    DWORD read = 0;
    // Reads 4096 bytes at a time until ReadFile fails or returns zero bytes at the end.
    while (::ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, static_cast<qsizetype>(read));
    ::CloseHandle(in);
    // A stream that exists but is empty gets a visible placeholder, so it does not look like no
    // mark. An absent stream stays empty and shows as "[]" in a snapshot line.
    return content.isEmpty() ? QByteArray("(empty mark)") : content;
}

// Appends the line for root+relative and, for a real folder, the lines of everything below it in
// sorted name order, giving a fixed depth-first order. relative is empty for root and otherwise
// starts with '/'.
void snapshotInto(const QString& root, const QString& relative, QStringList& lines) {
    const QString path = root + relative;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // An item that cannot be queried still gets a line, so the two trees differ rather than the
    // snapshot failing.
    if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        lines.append(relative + u" missing"_s);
        return;
    }
    // The reparse-point test comes first because a link to a folder carries the directory bit as
    // well.
    const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    QString detail;
    QChar type = u'f';
    if (isLink) {
        type = u'l';
        detail = QFileInfo(path).symLinkTarget();
    } else if (isFolder) {
        type = u'd';
    } else {
        // A regular file is identified by the SHA-256 hex digest of its content; readFile returns
        // empty for an unreadable file.
        detail = QString::fromLatin1(
            QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
    }
    // Joins the FILETIME's two 32-bit halves into one 64-bit count. A link's time is left out of
    // its line.
    const ULONGLONG written =
        (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Only these three bits go into the line, in hexadecimal, so no other attribute bit makes two
    // trees differ.
    constexpr DWORD shown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // Field order is path ("." for root), type letter, attribute bits, detail, time, then the mark
    // in brackets; contentSnapshot's pattern depends on this order.
    lines.append(u"%1 %2 %3 %4 %5 [%6]"_s.arg(relative.isEmpty() ? u"."_s : relative, type,
                                              QString::number(data.dwFileAttributes & shown, 16),
                                              detail, isLink ? QString() : QString::number(written),
                                              QString::fromUtf8(readStream(path))));
    // Links are listed but not followed, so a link to a folder is one line and a cycle cannot
    // recurse.
    if (isFolder && !isLink) {
        for (const QString& name : folderEntries(path))
            snapshotInto(root, relative + u'/' + name, lines);
    }
}

} // namespace

QByteArray quarantineAttributeName() {
    return QByteArrayLiteral("Zone.Identifier");
}

// Always returns false without writing anything.
bool setUserAttribute(const QString&, const QByteArray&, const QByteArray&) {
    return false;
}

// CREATE_ALWAYS replaces an existing stream, so marking twice still leaves one mark. Share mode 0
// holds the stream exclusively while it is written.
bool setQuarantineMark(const QString& path) {
    const HANDLE out = ::CreateFileW(wide(path + u":Zone.Identifier"_s).c_str(), GENERIC_WRITE, 0,
                                     nullptr, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    // sizeof counts the terminating zero, hence the -1 in both places: only the text is written.
    static const char mark[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
    DWORD written = 0;
    // A short write counts as a failure, just like a failed call.
    const bool ok =
        ::WriteFile(out, mark, sizeof mark - 1, &written, nullptr) && written == sizeof mark - 1;
    ::CloseHandle(out);
    return ok;
}

bool hasQuarantineMarkItself(const QString& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path + u":Zone.Identifier"_s).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

bool makeLink(const QString& target, const QString& link) {
    // The target is resolved against the link's folder only to choose between a file link and a
    // folder link. The system receives the target exactly as given, relative or not.
    const QString resolved = QDir(QFileInfo(link).path()).absoluteFilePath(target);
    DWORD flags = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (QFileInfo(resolved).isDir())
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    const std::wstring native = QDir::toNativeSeparators(link).toStdWString();
    if (!::CreateSymbolicLinkW(native.c_str(),
                               QDir::toNativeSeparators(target).toStdWString().c_str(), flags))
        return false;
    // Wine answers success without making anything.
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    // Only a reparse point actually present at the link's path counts as a made link.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

QString setImmutable(const QString&, bool) {
    return u"Windows has no immutable flag"_s;
}

QStringList treeSnapshot(const QString& root) {
    QStringList lines;
    snapshotInto(root, QString(), lines);
    return lines;
}

QStringList contentSnapshot(const QString& root) {
    // Example: a folder line ". d 0  13300 []" has an empty detail field, hence two spaces. Group
    // 1 captures ". d 0 ", then " 13300 " is matched, then group 2 captures "[]". The result is ".
    // d 0  []". File and link lines have no " d " type field and stay unchanged.
    static const QRegularExpression folderTime(u"^(.* d \\w+ ) \\d+ (\\[.*\\])$"_s);
    QStringList lines = treeSnapshot(root);
    for (QString& line : lines)
        line.replace(folderTime, u"\\1 \\2"_s);
    return lines;
}

QStringList folderEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    // Names containing ':' are stream entries; dropping them keeps snapshots and recursion from
    // treating a stream as an item.
    names.removeIf([](const QString& name) { return name.contains(u':'); });
    names.sort();
    return names;
}

void writeFileWithMode(const QString& path, const QByteArray& content, int mode) {
    writeFile(path, content);
    // Any write bit keeps the file writable, so 0644 does nothing extra. Only a mode with no write
    // bits, such as 0444, sets read-only. Execute bits have no effect.
    if ((mode & 0222) == 0)
        ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

void writeScript(const QString& path, const QByteArray& body) {
    // Only content is written: a shell line is added before body and a line feed after it.
    writeFile(path, "#!/bin/sh\n" + body + "\n");
}

int fileMode(const QString& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return -1;
    // The reverse mapping: a file written with 0755 reads back as 0666, and one written with 0555
    // reads back as 0444.
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

QString runWithFilePermissionsEnforced(const std::function<void()>&) {
    return u"Windows has no capabilities to give up"_s;
}

// m_mounted stays false, so mounted() is false and reason() returns this text.
SmallFileSystem::SmallFileSystem(const QByteArray&) {
    m_reason = u"a small file system cannot be mounted on Windows"_s;
}

SmallFileSystem::~SmallFileSystem() = default;
