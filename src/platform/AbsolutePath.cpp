#include "AbsolutePath.h"

#include <QDir>

bool isAbsoluteDiskPath(const QString& path) {
    if (path.startsWith(u':') || !QDir::isAbsolutePath(path))
        return false;
    // Qt counts "/x" (the current drive's root) and "C:x" (drive C's current
    // folder) as not relative on Windows; neither names a place by itself.
    if (QDir::separator() == u'\\')
        return path.startsWith(u"//") || (path.size() >= 3 && path.at(0).isLetter() &&
                                          path.at(1) == u':' && path.at(2) == u'/');
    return true;
}
