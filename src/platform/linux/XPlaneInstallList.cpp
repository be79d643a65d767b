/*
 * Builds the path of the install list file in a hidden home folder.
 */
#include "../XPlaneInstallList.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString xplaneInstallListPath() {
    return QDir::homePath() + u"/.x-plane/x-plane_install_12.txt"_s;
}
