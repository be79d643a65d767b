#pragma once

#include <QString>

// Typical places of the folders the user chooses, written the way the system
// writes paths, for the window to give as examples.

// An X-Plane 12 folder.
QString xplaneFolderExample();

// Touch Portal's plugins folder where it keeps it unless moved.
QString touchPortalPluginsExample();
