#pragma once

#include <QString>

// Whether a path with '/' separators names a place from a root of its own:
// "/…" where paths start at one root, "C:/…" or "//server/share/…" on
// Windows. Qt's resource paths (":/…") are not places on disk.
bool isAbsoluteDiskPath(const QString& path);
