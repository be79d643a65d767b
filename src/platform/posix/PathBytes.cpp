#include "platform/PathBytes.h"

#include <QStringDecoder>

#include <algorithm>

// Names are bytes here, which need not be valid UTF-8. A byte that is not
// part of valid UTF-8 travels through a QString as the lone surrogate
// U+DC80 + (byte - 0x80) and turns back into that byte, so every name read
// from the system or the command line reaches the system unchanged.

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0.
int validSequenceAt(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Over-long forms, surrogates and values past U+10FFFF are no UTF-8.
    const bool overLong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overLong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return length;
}

// Bytes known to be valid UTF-8, a byte-order mark among them kept.
QString decodeValid(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QByteArray pathBytes(const QString& path) {
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return isEscapedByte(c.unicode()); }))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // Only a lone surrogate stands for a byte; a pair is a character.
        if (!isEscapedByte(c) || (i > 0 && path[i - 1].isHighSurrogate()))
            continue;
        bytes += QStringView(path).mid(runStart, i - runStart).toUtf8();
        bytes += static_cast<char>(c - escapeBase);
        runStart = i + 1;
    }
    bytes += QStringView(path).mid(runStart).toUtf8();
    return bytes;
}

QString pathFromBytes(const QByteArray& bytes) {
    // A byte-order mark at the start is part of the name, never dropped.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = strict.decode(bytes);
    if (!strict.hasError())
        return decoded;
    QString path;
    path.reserve(bytes.size());
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = validSequenceAt(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        path += decodeValid(bytes.mid(runStart, at - runStart));
        path += QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(bytes[at])));
        runStart = ++at;
    }
    path += decodeValid(bytes.mid(runStart));
    return path;
}
