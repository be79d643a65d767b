#pragma once

#include <QString>
#include <QStringList>

class InstallerModel;

// The bytes an item takes on disk, its allocated blocks: a folder with
// everything in it, a link as a link; nothing for a missing item.
quint64 sizeOnDisk(const QString& path);

// Checks, before a step writes anything, that copies of the sources fit on
// the file system of folder (of its nearest existing parent while it does not
// exist yet). An earlier copy is not counted as free: the new one is staged
// beside it until the swap. Throws InstallerError 21 naming the folder, the
// space needed and the space available when they do not fit; logs a warning
// and lets the copy go ahead when the free space cannot be read.
void requireFreeSpace(InstallerModel& model, const QStringList& sources, const QString& folder);
