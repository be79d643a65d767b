#include "../platform/RunningPrograms.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The file names Touch Portal runs under, on each system.
const QStringList touchPortalNames{u"TouchPortal"_s, u"Touch Portal"_s, u"TouchPortal.exe"_s};

bool isTouchPortal(const RunningProgram& program) {
    return touchPortalNames.contains(QFileInfo(program.executable).fileName(), Qt::CaseInsensitive);
}

// "a (process 1)", "a (process 1) and b (process 2)", "a (process 1), b (process 2) and …"
QString describe(const QList<RunningProgram>& programs) {
    QStringList parts;
    for (const RunningProgram& program : programs)
        parts.append(
            u"%1 (process %2)"_s.arg(QFileInfo(program.executable).fileName()).arg(program.pid));
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last : parts.join(u", "_s) + u" and "_s + last;
}

} // namespace

void InstallerModel::refuseIfInUse(Step step) {
    refuseIfInUse(step, chosenFolders());
}

void InstallerModel::refuseIfInUse(Step step, const ComponentFolders& folders) {
    // The folder the step writes into, where a running program may have
    // loaded what the step replaces.
    std::optional<QString> folder;
    switch (step) {
    case Step::installXPPython:
    case Step::installPI:
        folder = folders.xplane;
        break;
    case Step::installTP:
        if (const std::optional<QString>& plugins = folders.touchPortal)
            folder = childPath(*plugins, u"xplane-touchportal-vantelo-plugin"_s);
        break;
    case Step::welcome:
    case Step::choosePaths:
    case Step::review:
    case Step::done:
        return;
    }

    const QList<RunningProgram> running = runningProgramsOfCurrentUser();

    // Touch Portal keeps its plugins' folders in use wherever it runs from.
    if (step == Step::installTP) {
        QList<RunningProgram> hosts;
        std::copy_if(running.begin(), running.end(), std::back_inserter(hosts), isTouchPortal);
        if (!hosts.isEmpty())
            throw InstallerError::installer(
                20, u"Touch Portal is running: %1. Quit Touch Portal, then press Retry."_s.arg(
                        describe(hosts)));
    }

    // Links resolved, as the system reports an executable's path.
    const QString canonical = folder ? QFileInfo(*folder).canonicalFilePath() : QString();
    if (canonical.isEmpty())
        return; // nothing runs from a folder that is not there
    const QString prefix = canonical.endsWith(u'/') ? canonical : canonical + u'/';
    QList<RunningProgram> inside;
    for (const RunningProgram& program : running)
        if (program.executable.startsWith(prefix))
            inside.append(program);
    if (inside.isEmpty())
        return;
    throw InstallerError::installer(20,
                                    u"%1 %2 running from %3. Quit %4, then press Retry."_s.arg(
                                        describe(inside), inside.size() == 1 ? u"is"_s : u"are"_s,
                                        *folder, inside.size() == 1 ? u"it"_s : u"them"_s));
}
