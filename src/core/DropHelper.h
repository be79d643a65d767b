#pragma once

#include <QString>

// The script that makes the macOS script runner open targetPath with the
// helper application at helperPath. Both paths become AppleScript string
// literals with backslashes, double quotes and line breaks escaped, so no
// path can end a literal early and add commands of its own.
QString dropHelperScript(const QString& helperPath, const QString& targetPath);
