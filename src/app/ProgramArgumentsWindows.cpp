/*
 * Splits the process's UTF-16 command line into arguments and frees the returned array with
 * LocalFree.
 */
#include "ProgramArguments.h"

#include <windows.h>

#include <shellapi.h>

QStringList programArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (wide) {
        for (int i = 0; i < count; ++i)
            arguments.append(QString::fromWCharArray(wide[i]));
        ::LocalFree(wide);
        return arguments;
    }
    // Reached only when that split fails: argv, decoded from the local 8-bit code page.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
