#pragma once

// Removes the item name in the folder dirFd: a folder with everything in it,
// a link itself (never its target). The files of a large tree go with several
// threads at once. Folders that the owner may not change are opened up first:
// what is being removed needs no protection any more. Returns 0 or the first
// error met; it goes on with the rest after an error.
int removeTree(int dirFd, const char* name);
