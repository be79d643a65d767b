#include "../AppBundle.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

AppBundle AppBundle::current() {
    AppBundle bundle;
    // applicationDirPath() follows /proc/self/exe, so links to the program are resolved.
    bundle.bundlePath = QCoreApplication::applicationDirPath();
    // A link named "XPPython3 Installer" to the program selects that mode, so the
    // name is the one the program was started under, not the resolved one.
    const QStringList arguments = QCoreApplication::arguments();
    bundle.name = arguments.isEmpty() ? QCoreApplication::applicationName()
                                      : QFileInfo(arguments.first()).fileName();
    return bundle;
}
