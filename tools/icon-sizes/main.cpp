// icon-sizes: writes the application icon in the sizes the desktop's icon
// theme looks for, each as OUTPUT_DIR/NxN/apps/NAME.png, or all of them in
// one Windows icon file.
//
//   icon-sizes SOURCE.png OUTPUT_DIR NAME SIZE...
//   icon-sizes --ico SOURCE.png OUTPUT.ico SIZE...
//
// Exit status: 0 when every size was written, 1 when the source could not be
// read or a size could not be written, 2 on wrong usage.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QImage scaledIcon(const QImage& source, int size) {
    return source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void appendLE16(QByteArray& out, int value) {
    char bytes[2];
    qToLittleEndian<quint16>(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void appendLE32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out.append(bytes, 4);
}

// One image of an icon file as Windows keeps it: a 32-bit bitmap with its
// alpha, followed by the one-bit mask that older drawing code uses. The
// bitmap's height counts both halves, and its rows run from the bottom up.
QByteArray bitmapEntry(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    const int maskStride = ((width + 31) / 32) * 4;
    const quint32 pixelBytes = static_cast<quint32>(width * height * 4);
    const quint32 maskBytes = static_cast<quint32>(maskStride * height);

    QByteArray out;
    appendLE32(out, 40); // BITMAPINFOHEADER
    appendLE32(out, static_cast<quint32>(width));
    appendLE32(out, static_cast<quint32>(height * 2));
    appendLE16(out, 1);  // planes
    appendLE16(out, 32); // bits per pixel
    appendLE32(out, 0);  // BI_RGB
    appendLE32(out, pixelBytes + maskBytes);
    appendLE32(out, 0);
    appendLE32(out, 0);
    appendLE32(out, 0);
    appendLE32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            appendLE32(out, row[x]); // B, G, R, A in memory
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QByteArray maskRow(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(maskRow);
    }
    return out;
}

QByteArray pngEntry(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// An .ico file: its header, one directory entry per size, then the images.
// The 256-pixel image is stored as PNG, as Windows expects of that size; the
// smaller ones as bitmaps, which every Windows version draws.
QByteArray iconFile(const QImage& source, const std::vector<int>& sizes) {
    std::vector<QImage> scaled;
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        scaled.push_back(scaledIcon(source, size));
        images.push_back(size >= 256 ? pngEntry(scaled.back()) : bitmapEntry(scaled.back()));
    }
    // A side of 256 is written as 0 in the entry's one byte.
    const auto side = [](int pixels) { return static_cast<char>(pixels >= 256 ? 0 : pixels); };
    QByteArray out;
    appendLE16(out, 0);
    appendLE16(out, 1); // an icon, not a cursor
    appendLE16(out, static_cast<int>(sizes.size()));
    quint32 offset = static_cast<quint32>(6 + 16 * sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out.append(side(scaled[i].width()));
        out.append(side(scaled[i].height()));
        out.append('\0'); // no palette
        out.append('\0');
        appendLE16(out, 1);  // planes
        appendLE16(out, 32); // bits per pixel
        appendLE32(out, static_cast<quint32>(images[i].size()));
        appendLE32(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

bool readSizes(int argc, char** argv, int first, int largest, std::vector<int>& sizes) {
    for (int i = first; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0 || size > largest) {
            std::fprintf(stderr, "icon-sizes: %s is not a size in pixels\n", argv[i]);
            return false;
        }
        sizes.push_back(size);
    }
    return true;
}

QImage readSource(const char* path) {
    const QImage source(QString::fromLocal8Bit(path));
    if (source.isNull())
        std::fprintf(stderr, "icon-sizes: cannot read %s\n", path);
    return source;
}

int writeIconFile(int argc, char** argv) {
    std::vector<int> sizes;
    if (!readSizes(argc, argv, 4, 256, sizes))
        return 2;
    const QImage source = readSource(argv[2]);
    if (source.isNull())
        return 1;
    QSaveFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(iconFile(source, sizes)) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "icon-sizes: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--ico") == 0)
        return writeIconFile(argc, argv);
    if (argc < 5) {
        std::fputs("usage: icon-sizes SOURCE.png OUTPUT_DIR NAME SIZE...\n"
                   "       icon-sizes --ico SOURCE.png OUTPUT.ico SIZE...\n",
                   stderr);
        return 2;
    }
    const QString outputDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    std::vector<int> sizes;
    if (!readSizes(argc, argv, 4, std::numeric_limits<int>::max(), sizes))
        return 2;
    const QImage source = readSource(argv[1]);
    if (source.isNull())
        return 1;
    for (const int size : sizes) {
        const QString folder = u"%1/%2x%2/apps"_s.arg(outputDir).arg(size);
        const QString path = folder + u'/' + name + u".png"_s;
        if (!QDir().mkpath(folder) || !scaledIcon(source, size).save(path, "PNG")) {
            std::fprintf(stderr, "icon-sizes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
