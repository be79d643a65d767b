#include "BookmarkRecord.h"

#include "PathBytes.h"

#include "AbsolutePath.h"

#include <QStringDecoder>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QByteArray magic = QByteArrayLiteral("QVBM");
constexpr quint16 formatVersion = 1;
// magic, version, device, inode, path length
constexpr qsizetype headerSize = 4 + 2 + 8 + 8 + 4;

template <typename T> void appendBigEndian(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T readBigEndian(const QByteArray& data, qsizetype offset) {
    return qFromBigEndian<T>(data.constData() + offset);
}

QString damaged(const QString& detail) {
    return u"The bookmark data is damaged (%1)."_s.arg(detail);
}

} // namespace

QByteArray encodeBookmarkRecord(const BookmarkRecord& record) {
    const QByteArray path = ::pathBytes(record.path);
    QByteArray out;
    out.reserve(headerSize + path.size());
    out.append(magic);
    appendBigEndian<quint16>(out, formatVersion);
    appendBigEndian<quint64>(out, record.device);
    appendBigEndian<quint64>(out, record.inode);
    appendBigEndian<quint32>(out, static_cast<quint32>(path.size()));
    out.append(path);
    return out;
}

BookmarkDecoding decodeBookmarkRecord(const QByteArray& data) {
    // The magic and the version come first, so that a record of a later
    // format is reported as such rather than as damage.
    if (data.size() < magic.size() + 2 || !data.startsWith(magic))
        return {std::nullopt, damaged(u"not a bookmark"_s)};
    const quint16 version = readBigEndian<quint16>(data, magic.size());
    if (version != formatVersion)
        return {std::nullopt, u"The bookmark has an unknown format version (%1)."_s.arg(
                                  QString::number(version))};
    if (data.size() < headerSize)
        return {std::nullopt, damaged(u"too short"_s)};

    const quint32 pathLength = readBigEndian<quint32>(data, headerSize - 4);
    if (static_cast<quint64>(data.size() - headerSize) != pathLength)
        return {std::nullopt, damaged(u"wrong length"_s)};

    // The path is the folder's name in the file system's bytes (UTF-8 where
    // names are UTF-16). Only a path that encodes back to exactly these bytes
    // is taken: anything else is not what encoding gives. A leading
    // byte-order mark stays a character, and so fails the absolute-path test.
    const QByteArray stored = data.mid(headerSize);
    const QString path = pathFromBytes(stored);
    if (::pathBytes(path) != stored || !isAbsoluteDiskPath(path) || path.contains(QChar(u'\0')))
        return {std::nullopt, damaged(u"invalid folder path"_s)};

    BookmarkRecord record;
    record.path = path;
    record.device = readBigEndian<quint64>(data, 6);
    record.inode = readBigEndian<quint64>(data, 14);
    return {record, QString()};
}
