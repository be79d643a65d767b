#pragma once

#include <string>

// Removes the item at path: a folder with everything in it, a link itself
// (never its target). Read-only attributes are cleared first: what is being
// removed needs no protection any more. Returns 0 or the first error met
// (an errno value); it goes on with the rest after an error.
int removeTree(const std::string& path);
