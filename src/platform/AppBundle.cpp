#include "AppBundle.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// The same on every system: resources/ beside the program.
std::optional<QString> AppBundle::resourcesPath() const {
    const QString path = bundlePath + u"/resources"_s;
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}
