#include "platform/PathBytes.h"

#include <QFile>

QByteArray pathBytes(const QString& path) {
    return QFile::encodeName(path);
}

QString pathFromBytes(const QByteArray& bytes) {
    return QFile::decodeName(bytes);
}
