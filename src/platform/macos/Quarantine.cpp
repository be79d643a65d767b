/*
 * Probes and removes the macOS quarantine extended attribute on a path; probe returns the
 * attribute's size or -1, and the NoFollow forms act on a link itself, not its target.
 */
#include "../Quarantine.h"

#include <sys/errno.h>
#include <sys/xattr.h>

namespace QuarantineAttribute {

const char name[] = "com.apple.quarantine";
// The errno left when the path carries no such attribute.
const int missingError = ENOATTR;

long probe(const char* path) {
    return ::getxattr(path, name, nullptr, 0, 0, 0);
}

int remove(const char* path) {
    return ::removexattr(path, name, 0);
}

long probeNoFollow(const char* path) {
    return ::getxattr(path, name, nullptr, 0, 0, XATTR_NOFOLLOW);
}

int removeNoFollow(const char* path) {
    return ::removexattr(path, name, XATTR_NOFOLLOW);
}

} // namespace QuarantineAttribute
