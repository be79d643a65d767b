#pragma once

#include "WinFiles.h"
#include "platform/FilePrimitives.h"

#include <string>

// Copies the item at from (info: what it is, not followed) to to, which must
// not exist yet: a folder with its whole content, links as links (never
// followed), contents, times, attributes and the quarantine mark (the
// Zone.Identifier stream) kept. Every file is flushed to the disk as it is
// finished. What was copied of a failed copy stays for the caller to remove.
CopyOutcome copyTree(const std::string& from, const std::string& to, const ItemInfo& info);
