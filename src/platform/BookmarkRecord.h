#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a bookmark records about a folder: where it was and which folder it
// was (device and inode; on Windows the volume and the file index), so that
// a folder replaced under the same path can be told apart from the original.
struct BookmarkRecord {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const BookmarkRecord&) const = default;
};

// The outcome of decoding bookmark bytes: a record, or the reason why not.
struct BookmarkDecoding {
    std::optional<BookmarkRecord> record;
    QString error;
};

// The stored form of a bookmark: "QVBM", a 16-bit format version, the
// device and inode as 64-bit numbers, then the path in its byte form
// (platform/PathBytes.h; UTF-8 for every name that is valid UTF-8) behind its
// 32-bit length; all numbers big-endian.
QByteArray encodeBookmarkRecord(const BookmarkRecord& record);
// Accepts any bytes: whatever is not exactly one well-formed record of a
// known version gives a reason instead of a record.
BookmarkDecoding decodeBookmarkRecord(const QByteArray& data);
