#pragma once

// The download quarantine mark: an extended attribute whose presence alone
// matters. Its name and the error number that means "no such attribute"
// differ between systems and live only here.
namespace QuarantineAttribute {

// "user.com.apple.quarantine" here: Linux allows unprivileged attributes only
// in the user namespace.
extern const char name[];
// What a removal answers when the item carries no mark (ENODATA here).
extern const int missingError;

// These follow a symbolic link to its target, like the plain system calls.
// The size of the mark's value, or -1 with errno set when there is none.
long probe(const char* path);
// 0 on success, -1 with errno set.
int remove(const char* path);

// These act on a symbolic link itself, never on its target.
long probeNoFollow(const char* path);
int removeNoFollow(const char* path);

#ifndef _WIN32
// The same for an item open as fd: nothing is looked up by its path again.
long probeOpen(int fd);
#endif

} // namespace QuarantineAttribute
