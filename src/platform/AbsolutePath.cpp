#include "AbsolutePath.h"

#include <QDir>

bool isAbsoluteDiskPath(const QString& path) {
    return !path.startsWith(u':') && QDir::isAbsolutePath(path);
}
