#include "../XPlaneInstallList.h"

#include "KnownFolders.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString xplaneInstallListPath() {
    return localAppDataPath() + u"/x-plane_install_12.txt"_s;
}

// Only a regular file is opened, and Windows keeps no pipe or device under
// a folder's name, so a plain bounded read cannot make detection wait.
std::optional<QByteArray> readXPlaneInstallList(const QString& path, qsizetype maxBytes,
                                                QString* problem) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (!info.isFile()) {
        *problem = u"is not a file"_s;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = u"could not be read: "_s + file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        *problem = u"could not be read: "_s + file.errorString();
        return std::nullopt;
    }
    return bytes;
}
