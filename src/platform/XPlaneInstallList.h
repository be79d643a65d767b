#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where X-Plane 12 lists the folders it is installed in, one absolute path a
// line, under the current user's home. The file may be missing.
QString xplaneInstallListPath();

// The list's bytes, at most maxBytes of them; none when it is missing (with
// problem left empty) or, with the reason in problem, when it cannot be read
// or is not a regular file. A pipe or a device in its place never makes the
// reading wait.
std::optional<QByteArray> readXPlaneInstallList(const QString& path, qsizetype maxBytes,
                                                QString* problem);
