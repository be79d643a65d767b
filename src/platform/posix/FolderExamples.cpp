/*
 * Return fixed example folder paths, written with ~ for home.
 */
#include "../FolderExamples.h"

using namespace Qt::StringLiterals;

QString xplaneFolderExample() {
    return u"~/X-Plane 12"_s;
}

QString touchPortalPluginsExample() {
    return u"~/Documents/TouchPortal/plugins"_s;
}
