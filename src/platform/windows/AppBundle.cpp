#include "../AppBundle.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

AppBundle AppBundle::current() {
    AppBundle bundle;
    // The folder of the .exe the system loaded (GetModuleFileName), wherever
    // the program was started from.
    bundle.bundlePath = QCoreApplication::applicationDirPath();
    // A copy or a hard link named "XPPython3 Installer.exe" selects that
    // mode, so the name is the one the program was started under.
    const QStringList arguments = QCoreApplication::arguments();
    bundle.name = arguments.isEmpty() ? QCoreApplication::applicationName()
                                      : QFileInfo(arguments.first()).fileName();
    return bundle;
}
