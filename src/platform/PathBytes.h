#pragma once

#include <QByteArray>
#include <QString>

// The byte form of a path that the file layer and the quarantine mark work
// with: the file system's own encoding where names are bytes, UTF-8 where
// the system's names are UTF-16 (so no name is lost to a code page).
QByteArray pathBytes(const QString& path);
QString pathFromBytes(const QByteArray& bytes);
