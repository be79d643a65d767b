#pragma once

#include <QStringList>

// File names of what the installer places that differ between systems.

// The names the quarantine helper may have inside the bundled XPPython3,
// tried in this order.
QStringList dropHelperNames();

// XPPython3's folders of compiled plugins for this system, in which the
// quarantine mark is cleared.
QStringList xppython3PlatformFolderNames();

// X-Plane's own program file inside its folder, as the system names it.
QStringList xplaneProgramNames();
