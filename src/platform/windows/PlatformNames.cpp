#include "platform/PlatformNames.h"

using namespace Qt::StringLiterals;

QStringList dropHelperNames() {
    // The misspelt name is how some releases ship it.
    return {u"Drop Quarantine.exe"_s, u"Drop Qaurantine.exe"_s};
}

QStringList xppython3PlatformFolderNames() {
    return {u"win_x64"_s};
}

QStringList xplaneProgramNames() {
    return {u"X-Plane.exe"_s};
}
