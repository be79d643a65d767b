#pragma once

#include "WinFiles.h"

#include <string>

// The failure of one item, as an errno value and its path below the roots
// ("" for the root itself, "/a/b" below it).
struct CopyFailure {
    int error;
    std::string relative;
};

// Copies the item at from (info: what it is, not followed) to to, which must
// not exist yet: a folder with its whole content, links as links (never
// followed), contents, times, attributes and the quarantine mark (the
// Zone.Identifier stream) kept. Every file is flushed to the disk as it is
// finished. Throws CopyFailure; what was copied so far stays for the caller
// to remove.
void copyTree(const std::string& from, const std::string& to, const ItemInfo& info);
