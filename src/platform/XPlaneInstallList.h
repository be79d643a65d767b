#pragma once

#include <QString>

// Where X-Plane 12 lists the folders it is installed in, one absolute path a
// line, under the current user's home. The file may be missing; it is read
// as any file the installer did not write (platform/SmallFile.h).
QString xplaneInstallListPath();
