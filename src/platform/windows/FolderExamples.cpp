/*
 * Sample folder paths for this platform, written in Windows form.
 */
#include "../FolderExamples.h"

using namespace Qt::StringLiterals;

QString xplaneFolderExample() {
    return u"C:\\X-Plane 12"_s;
}

QString touchPortalPluginsExample() {
    return u"%APPDATA%\\TouchPortal\\plugins"_s;
}
