#include "platform/PlatformNames.h"

using namespace Qt::StringLiterals;

QStringList dropHelperNames() {
    // The misspelt names are how some releases ship it.
    return {u"Drop Quarantine.app"_s, u"Drop Quarantine"_s, u"Drop Qaurantine.app"_s,
            u"Drop Qaurantine"_s};
}

QStringList xppython3PlatformFolderNames() {
    return {u"mac_x64"_s, u"mac_arm64"_s, u"mac"_s};
}

QStringList xplaneProgramNames() {
    return {u"X-Plane-x86_64"_s, u"X-Plane.app"_s};
}
