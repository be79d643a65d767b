// icon-sizes: writes the application icon in the sizes the desktop's icon
// theme looks for, each as OUTPUT_DIR/NxN/apps/NAME.png.
//
//   icon-sizes SOURCE.png OUTPUT_DIR NAME SIZE...
//
// Exit status: 0 when every size was written, 1 when the source could not be
// read or a size could not be written, 2 on wrong usage.

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: icon-sizes SOURCE.png OUTPUT_DIR NAME SIZE...\n", stderr);
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outputDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    const QImage source(sourcePath);
    if (source.isNull()) {
        std::fprintf(stderr, "icon-sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "icon-sizes: %s is not a size in pixels\n", argv[i]);
            return 2;
        }
        const QString folder = u"%1/%2x%2/apps"_s.arg(outputDir).arg(size);
        const QString path = folder + u'/' + name + u".png"_s;
        const QImage scaled =
            source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(folder) || !scaled.save(path, "PNG")) {
            std::fprintf(stderr, "icon-sizes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
