#pragma once

#include <cstdint>

// The bytes an unprivileged user may still write on the file system that
// holds path (in its byte form). Returns 0 or an errno value (ENOENT or
// ENOTDIR when path does not exist).
int availableSpace(const char* path, std::uint64_t* bytes);
