/*
 * Gives the usual Touch Portal plugins folder inside the roaming application data folder.
 */
#include "../TouchPortalFolder.h"

#include "KnownFolders.h"

using namespace Qt::StringLiterals;

// %APPDATA%\TouchPortal\plugins
QString usualTouchPortalPluginsPath() {
    return roamingAppDataPath() + u"/TouchPortal/plugins"_s;
}
