#include "platform/PathBytes.h"

// Windows names are UTF-16; their byte form here is UTF-8, which holds every
// name, where the ANSI code page of QFile::encodeName() would lose some.
QByteArray pathBytes(const QString& path) {
    return path.toUtf8();
}

QString pathFromBytes(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}
