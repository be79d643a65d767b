#include "ProgramArguments.h"

#include "platform/PathBytes.h"

// Decoded as names are, so that a folder whose name is not valid UTF-8 is
// still found.
QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(pathFromBytes(QByteArray(argv[i])));
    return arguments;
}
