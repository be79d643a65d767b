/*
 * Builds the plugins folder path under the user's home Documents folder.
 */
#include "../TouchPortalFolder.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString usualTouchPortalPluginsPath() {
    return QDir::homePath() + u"/Documents/TouchPortal/plugins"_s;
}
