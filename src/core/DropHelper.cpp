/*
 * Places the drop-quarantine helper from the application's bundle into a folder, makes it
 * runnable, runs it on a target and removes it again. On macOS, a helper that is an application
 * bundle is opened on the target through osascript with an escaped script. Elsewhere the program
 * inside the bundle is run directly. Copy and removal failures are logged rather than thrown, and
 * runDropHelper reports any failure to run as status 255.
 */
#include "DropHelper.h"
#include "platform/PathBytes.h"

#include "ChildProcess.h"
#include "FileOps.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "platform/ItemStatus.h"
#include "platform/PlatformNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Owner may read, write and run; everyone else may read and run.
constexpr unsigned runnableMode = 0755;

// Only the name's ending decides, so a plain file named "x.app" counts as a bundle too.
bool isApplicationBundle(const QString& path) {
    return itemName(path).endsWith(u".app"_s);
}

// The item itself gets the mode, never a link's target. Failures are ignored.
void setRunnable(const QString& path) {
    const QByteArray native = pathBytes(path);
    // A path with a NUL cannot become a C string, so it is skipped without any system call.
    if (!native.contains('\0'))
        setItemMode(native.constData(), runnableMode);
}

// Every entry of the bundle's Contents/MacOS, hidden ones included; none when
// the folder cannot be listed.
std::optional<QStringList> bundleExecutables(const QString& app) {
    const QString folder = app + u"/Contents/MacOS"_s;
    // QFileInfo follows links here, so a Contents/MacOS that links to a folder is listed as well.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QStringList entries;
    // Sorting by name gives a fixed order, which bundleProgram's fallback depends on.
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos)
        entries.append(info.filePath());
    return entries;
}

#if !defined(Q_OS_MACOS)
// The program inside an application bundle: the one in Contents/MacOS named
// like the bundle (without ".app"), else the first regular file there by name.
std::optional<QString> bundleProgram(const QString& app) {
    const std::optional<QStringList> entries = bundleExecutables(app);
    if (!entries)
        return std::nullopt;
    QString bundleName = itemName(app);
    // Drops ".app", e.g. "Helper.app" becomes "Helper"; a bundle named just ".app" leaves an empty
    // name, and the named check below is skipped.
    bundleName.chop(4);
    const QString named = app + u"/Contents/MacOS/"_s + bundleName;
    const QFileInfo namedInfo(named);
    // Links are passed over, so the program chosen is always a regular file in the bundle itself.
    if (!bundleName.isEmpty() && namedInfo.isFile() && !namedInfo.isSymLink())
        return named;
    for (const QString& entry : *entries) {
        const QFileInfo info(entry);
        if (info.isFile() && !info.isSymLink())
            return entry;
    }
    return std::nullopt;
}
#endif

// Wraps text in double quotes and escapes backslash, double quote, line feed and carriage return;
// every other character is copied unchanged, e.g. a"b becomes "a\"b".
QString appleScriptString(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            quoted.append(u"\\\\"_s);
            break;
        case u'"':
            quoted.append(u"\\\""_s);
            break;
        case u'\n':
            quoted.append(u"\\n"_s);
            break;
        case u'\r':
            quoted.append(u"\\r"_s);
            break;
        default:
            quoted.append(c);
        }
    }
    quoted.append(u'"');
    return quoted;
}

} // namespace

// Both paths are filled in by a single arg call, so a %2 inside the helper path is not replaced a
// second time.
QString dropHelperScript(const QString& helperPath, const QString& targetPath) {
    return u"set appAlias to (POSIX file %1) as alias\n"
           u"set tgtAlias to (POSIX file %2) as alias\n"
           u"tell application appAlias to open {tgtAlias}"_s.arg(appleScriptString(helperPath),
                                                                 appleScriptString(targetPath));
}

// Tries each name from dropHelperNames in order under Resources/xppython3/XPPython3/, and the
// first that exists wins. There is no result when the bundle has no resources path.
std::optional<QString> InstallerModel::locateDropHelperInBundle() {
    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        return std::nullopt;
    const QString folder = *resources + u"/xppython3/XPPython3/"_s;
    for (const QString& name : dropHelperNames()) {
        // A link counts only when what it leads to exists: a dangling one
        // could neither be copied nor run, while a later candidate might.
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    return std::nullopt;
}

std::optional<QString> InstallerModel::installDropHelper(const QString& folder) {
    const std::optional<QString> helper = locateDropHelperInBundle();
    if (!helper) {
        logLine(u"\u26A0\uFE0F XPPython3 Drop Quarantine helper not found in bundle"_s);
        return std::nullopt;
    }
    const QString name = itemName(*helper);
    const QString destination = folder + u'/' + name;
    try {
        // The copy keeps the helper's own name and replaces any earlier one in the folder; a
        // failure is logged and gives no path.
        copyReplacing(*helper, destination, SwapMethod::exchange, logLeftoversOf(*this));
    } catch (const InstallerError& error) {
        logLine(u"\u274C Failed to install helper: %1"_s.arg(error.message()));
        return std::nullopt;
    }
    // A bundle gets the mode on every entry of its Contents/MacOS; a single file gets it on
    // itself.
    if (isApplicationBundle(destination))
        makeBundleExecutablesRunnable(destination);
    else
        setRunnable(destination);
    logLine(u"\u2022 Installed helper \u2192 %1"_s.arg(name));
    return destination;
}

void InstallerModel::makeBundleExecutablesRunnable(const QString& app) {
    if (const std::optional<QStringList> entries = bundleExecutables(app)) {
        for (const QString& entry : *entries)
            setRunnable(entry);
    }
}

int InstallerModel::runDropHelper(const QString& app, const QString& target) {
    QString program = app;
    QStringList arguments{target};
    if (isApplicationBundle(app)) {
#if defined(Q_OS_MACOS)
        program = u"/usr/bin/osascript"_s;
        arguments = QStringList{u"-e"_s, dropHelperScript(app, target)};
#else
        // No system service opens a folder with a given bundle here, so its
        // program is run on the folder directly.
        const std::optional<QString> bundled = bundleProgram(app);
        if (!bundled)
            return 255;
        program = *bundled;
#endif
    }
    const ChildOutcome outcome = runChildToEnd(program, arguments);
    return outcome.started ? outcome.status : 255;
}

void InstallerModel::removeDropHelper(const QString& path) {
    try {
        // A helper that cannot be removed is only a warning; no error reaches the caller.
        removeItem(path);
    } catch (const InstallerError& error) {
        logLine(u"\u26A0\uFE0F Could not remove helper: %1"_s.arg(error.message()));
        return;
    }
    logLine(u"\u2022 Removed helper %1"_s.arg(itemName(path)));
}
