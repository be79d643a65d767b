#pragma once

#include <QByteArray>

#include <functional>

// One item met by walkTree().
struct TreeItem {
    const QByteArray& path; // the root's path, "/", the path below the root
    bool isSymlink;
    bool isDirectory; // a folder itself, never a link to one
};

// Visits everything below root, depth first: a folder comes right before its
// content, and the entries of a folder come in byte order of their names so
// that every walk of the same tree sees the same order. Links are reported,
// never followed; the root itself is not visited (a link as root is followed).
// With skipHidden, names beginning with "." are left out together with
// everything inside them. Folders that cannot be read are passed over.
// The walk stops early when visit returns false.
// Returns false when root cannot be opened as a folder.
bool walkTree(const QByteArray& root, bool skipHidden,
              const std::function<bool(const TreeItem&)>& visit);
