#include "../platform/RunningPrograms.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "StagingNames.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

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

// "a (process 1)", "python3 (process 2, using /x/launcher.py)", joined with
// commas and a last "and": the program's name, and what it uses when that is
// not its program (an interpreter's script, its working folder, an open file).
QString describe(const QList<RunningProgram>& programs) {
    QStringList parts;
    for (const RunningProgram& program : programs) {
        QString part =
            u"%1 (process %2"_s.arg(QFileInfo(program.executable).fileName()).arg(program.pid);
        if (!program.usedInside.isEmpty() && program.usedInside.first() != program.executable)
            part += u", using "_s + shownPath(program.usedInside.first());
        parts.append(part + u')');
    }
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

    // Links resolved, as the system reports the paths a process uses.
    QString canonical;
    if (folder) {
        const QByteArray bytes = pathBytes(*folder);
        if (!bytes.contains('\0'))
            canonical = pathFromBytes(QByteArray::fromStdString(resolvedPath(bytes.constData())));
    }
    const QList<RunningProgram> running = runningPrograms(canonical);

    // Touch Portal keeps its plugins' folders in use wherever it runs from.
    if (step == Step::installTP) {
        QList<RunningProgram> hosts;
        std::copy_if(running.begin(), running.end(), std::back_inserter(hosts), isTouchPortal);
        if (!hosts.isEmpty())
            throw InstallerError::installer(
                20, u"Touch Portal is running: %1. Quit Touch Portal, then press Retry."_s.arg(
                        describe(hosts)));
    }

    // A program counts when it runs from the folder, runs a script there,
    // works there, or holds or maps a file there: nothing is replaced under it.
    // Another installer's copies in progress in a work folder are no such
    // use: nothing loads from there, and the folder lock keeps installers
    // apart.
    QList<RunningProgram> inside;
    for (RunningProgram program : running) {
        program.usedInside.removeIf([](const QString& path) {
            return path.contains(u'/' + QString::fromLatin1(kWorkFolder) + u'/');
        });
        if (!program.usedInside.isEmpty())
            inside.append(program);
    }
    if (inside.isEmpty())
        return;
    throw InstallerError::installer(
        20, u"%1 %2 running from %3. Quit %4, then press Retry."_s.arg(
                describe(inside), inside.size() == 1 ? u"is"_s : u"are"_s, shownPath(*folder),
                inside.size() == 1 ? u"it"_s : u"them"_s));
}
