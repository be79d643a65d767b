/*
 * Appends a fixed file name to the local application-data folder path.
 */
#include "../XPlaneInstallList.h"

#include "KnownFolders.h"

using namespace Qt::StringLiterals;

QString xplaneInstallListPath() {
    return localAppDataPath() + u"/x-plane_install_12.txt"_s;
}
