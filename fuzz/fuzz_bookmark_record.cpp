// Decodes arbitrary bytes as a stored bookmark record. A record that decodes
// must be exactly what encoding it gives back, so two different byte
// strings never name the same folder and nothing around the record is
// silently ignored.

#include "platform/BookmarkRecord.h"
#include "platform/FolderBookmarks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const BookmarkDecoding decoding = decodeBookmarkRecord(bytes);
    if (decoding.record.has_value() == !decoding.error.isEmpty()) {
        std::fprintf(stderr, "a decoding must give either a record or a reason\n");
        std::abort();
    }
    if (decoding.record && encodeBookmarkRecord(*decoding.record) != bytes) {
        std::fprintf(stderr, "the record does not encode back to its bytes\n");
        std::abort();
    }

    // Resolving only looks at the folder; it must never fail without a reason.
    FolderBookmarks bookmarks;
    QString error;
    if (!bookmarks.resolve(bytes, &error) && error.isEmpty()) {
        std::fprintf(stderr, "resolving failed without a reason\n");
        std::abort();
    }
    return 0;
}
