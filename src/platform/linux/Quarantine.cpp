/*
 * The mark through Linux extended attributes. getxattr with a null buffer and size 0 only reports
 * the value's size, which is all a probe needs.
 */
#include "../Quarantine.h"

#include <cerrno>
#include <sys/xattr.h>

namespace QuarantineAttribute {

const char name[] = "user.com.apple.quarantine";
const int missingError = ENODATA;

long probe(const char* path) {
    return ::getxattr(path, name, nullptr, 0);
}

int remove(const char* path) {
    return ::removexattr(path, name);
}

long probeNoFollow(const char* path) {
    return ::lgetxattr(path, name, nullptr, 0);
}

int removeNoFollow(const char* path) {
    return ::lremovexattr(path, name);
}

long probeOpen(int fd) {
    return ::fgetxattr(fd, name, nullptr, 0);
}

} // namespace QuarantineAttribute
