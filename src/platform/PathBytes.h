#pragma once

#include <QByteArray>
#include <QString>

// The byte form of a path that the file layer and the quarantine mark work
// with: the file system's own bytes where names are bytes, UTF-8 where the
// system's names are UTF-16 (so no name is lost to a code page). Where names
// are bytes they need not be valid UTF-8: the two turn into each other
// without loss, so such a name read from the system or the command line
// reaches the system unchanged.
QByteArray pathBytes(const QString& path);
QString pathFromBytes(const QByteArray& bytes);
