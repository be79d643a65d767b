/*
 * Checks, repairs and removes the three installed components, as InstallerModel's maintenance
 * methods. verifyComponent picks, per component, pairs of a bundled item and its installed place
 * plus comparison rules, settles interrupted transactions in the installed item's parent, then
 * hands each pair to compareWithBundle; each reported discrepancy is counted into a ComponentCheck
 * and logged as a finding line. repairComponent reruns the install step through tryInstallStep and
 * logs its completion or failure. removeComponent locks the component's folder, finishes leftover
 * transactions, collects which of its items are present and removes them in one FileTransaction,
 * refreshing the installed states whether it succeeds or throws. checkSummary and checkVerdict
 * turn a check into one line of text.
 */
#include "Maintenance.h"
#include "platform/PathBytes.h"

#include "FileOps.h"
#include "FolderLock.h"
#include "InstallSupport.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "TreeComparison.h"
#include "platform/ItemStatus.h"
#include "platform/SmallFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// For the PI step, removeComponent removes exactly these three names from PythonPlugins, and
// verifyComponent compares the first two when the bundle holds them.
const QString pluginFileName = u"PI_C172TouchPortal.py"_s;
const QString capabilitiesFileName = u"aircraft_capabilities.json"_s;
const QString versionFileName = u"version.json"_s;
// The folder the Touch Portal plugin is installed as, inside the plugins folder; its whole tree is
// compared, and removed as one item.
const QString tpPluginFolderName = u"xplane-touchportal-vantelo-plugin"_s;

// The path's byte form; a path with a NUL inside would be cut short by the
// system, so it is refused.
QByteArray nativePath(const QString& path) {
    // An empty byte form is refused too, so an empty path throws instead of reaching the system.
    const QByteArray bytes = pathBytes(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, u"Invalid path \"%1\""_s.arg(shownPath(path)));
    return bytes;
}

bool itemExists(const QString& path) {
    return itemStatus(nativePath(path).constData()).error == 0;
}

// The part before the first slash, or the whole path when it has none (find gives npos, so substr
// takes everything): "lib/x.so" gives "lib".
QString firstComponent(const std::string& relative) {
    return pathFromBytes(QByteArray::fromStdString(relative.substr(0, relative.find('/'))));
}

QString lastComponent(const std::string& relative) {
    // rfind's npos plus one wraps to zero, so a path without a slash is returned whole: "a/b/run"
    // and "run" both give "run".
    return pathFromBytes(QByteArray::fromStdString(relative.substr(relative.rfind('/') + 1)));
}

// True when the path or any of its components starts with a dot: ".git/x" and "a/.cache/y" both
// count.
bool anyHiddenComponent(const std::string& relative) {
    return relative.starts_with('.') || relative.find("/.") != std::string::npos;
}

// version.json in PythonPlugins is ours when it is a file holding a version
// record with the plugin's key; another plugin's file of that name stays.
bool isOurPluginVersionFile(const QString& path) {
    const ItemStatus status = itemStatus(nativePath(path).constData());
    if (status.error != 0 || status.type != ItemType::file)
        return false;
    // A file over 64 KiB, unreadable or cut short counts as not ours, so removal leaves it in
    // place.
    const SmallFileRead read = readSmallFile(path, 64 * 1024);
    if (read.outcome != SmallFileRead::Outcome::read || read.truncated)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes);
    return document.isObject() && document.object().contains(u"pi_plugin"_s);
}

QString findingLine(Discrepancy kind, const QString& path, const QString& detail) {
    switch (kind) {
    case Discrepancy::missing:
        return u"\u274C Missing: "_s + path;
    case Discrepancy::changed:
        return detail.isEmpty() ? u"\u274C Changed: "_s + path
                                : u"\u274C Changed: %1 %2"_s.arg(path, detail);
    case Discrepancy::wrongType:
        return u"\u274C Wrong type: %1 %2"_s.arg(path, detail);
    case Discrepancy::notRunnable:
        return u"\u274C Not runnable: "_s + path;
    case Discrepancy::quarantined:
        return u"\u274C Still quarantined: "_s + path;
    case Discrepancy::extra:
        // Extra items get a bullet, not a cross, and findings() below never names them in the
        // summary.
        return u"\u2022 Not from the bundle, left alone: "_s + path;
    }
    // Reached only for a value outside the enum; the bare path is logged.
    return path;
}

void count(ComponentCheck& check, Discrepancy kind) {
    switch (kind) {
    case Discrepancy::missing:
        ++check.missing;
        break;
    case Discrepancy::changed:
        ++check.changed;
        break;
    case Discrepancy::wrongType:
        ++check.wrongType;
        break;
    case Discrepancy::notRunnable:
        ++check.notRunnable;
        break;
    case Discrepancy::quarantined:
        ++check.quarantined;
        break;
    case Discrepancy::extra:
        ++check.extra;
        break;
    }
}

QString parentOf(const QString& path) {
    // Everything before the last slash: "/a/b/XPPython3" gives "/a/b"; with no slash, left(-1)
    // returns the whole path.
    return path.left(path.lastIndexOf(u'/'));
}

std::string native(const QString& path) {
    return nativePath(path).toStdString();
}

} // namespace

QString componentTitle(Step component) {
    switch (component) {
    case Step::installXPPython:
        return u"XPPython3"_s;
    case Step::installPI:
        return u"Vantelo X\u2011Plane plugin"_s;
    case Step::installTP:
        return u"Vantelo Touch Portal plugin"_s;
    default:
        // Steps that are not components keep their step title.
        return stepTitle(component);
    }
}

namespace {

// "not installed", "matches v4.3.0" or "2 missing, 1 changed".
QString findings(const ComponentCheck& check) {
    if (!check.installed)
        return u"not installed"_s;
    if (check.matches())
        return u"matches v"_s + check.bundledVersion;
    QStringList parts;
    const auto add = [&parts](int number, const QString& what) {
        if (number > 0)
            parts.append(QString::number(number) + u' ' + what);
    };
    // The parts follow the order of these calls and skip zero counts: 2 missing and 1 changed give
    // "2 missing, 1 changed".
    add(check.missing, u"missing"_s);
    add(check.changed, u"changed"_s);
    add(check.wrongType, u"of the wrong type"_s);
    add(check.notRunnable, u"not runnable"_s);
    add(check.quarantined, u"quarantined"_s);
    return parts.join(u", "_s);
}

} // namespace

QString checkSummary(Step component, const ComponentCheck& check) {
    return componentTitle(component) + u": "_s + findings(check);
}

QString checkVerdict(const ComponentCheck& check) {
    QString verdict = findings(check);
    // Only the first letter is raised: "not installed" becomes "Not installed".
    verdict[0] = verdict.at(0).toUpper();
    return verdict;
}

ComponentCheck InstallerModel::verifyComponent(Step component) {
    return verifyComponent(component, chosenFolders());
}

ComponentCheck InstallerModel::verifyComponent(Step component, const ComponentFolders& folders) {
    // Both the bundled sources and the bundled version.json live under the resources, so nothing
    // can be compared without them.
    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (!resources)
        throw InstallerError::installer(92, u"Bundle resources not available"_s);
    const std::optional<BundleVersion> bundled = bundleVersion();
    const QString bundledVersionFile = childPath(*resources, versionFileName);

    ComponentCheck check;
    // Every finding is counted and logged in the same call, so the summary line agrees with the
    // finding lines logged above it.
    const DiscrepancyHandler report = [this, &check](Discrepancy kind, const std::string& path,
                                                     const QString& detail) {
        count(check, kind);
        logLine(
            findingLine(kind, shownPath(pathFromBytes(QByteArray::fromStdString(path))), detail));
    };
    ComparisonRules rules;
    // Pairs of a bundled item and where it is installed, the first one deciding
    // whether the component is installed at all.
    QList<std::pair<QString, QString>> items;

    if (component == Step::installXPPython || component == Step::installPI) {
        const std::optional<QString>& xplane = folders.xplane;
        if (!xplane)
            throw InstallerError::installer(10, u"X\u2011Plane folder not set"_s);
        const QString plugins = childPath(*xplane, u"Resources/plugins"_s);
        if (component == Step::installXPPython) {
            const QString source = childPath(*resources, u"xppython3/XPPython3"_s);
            const QString installed = childPath(plugins, u"XPPython3"_s);
            items = {{source, installed},
                     {bundledVersionFile, childPath(installed, versionFileName)}};
            // "?" stands for a bundle whose version record was not loaded.
            check.bundledVersion = bundled ? bundled->xplane_plugin : u"?"_s;
            // Marks are cleared in the platform folders, or everywhere without one.
            QStringList platforms;
            // Only the platform folders the bundle actually holds are listed; when it holds none,
            // every item below the root must be unmarked.
            for (const QString& name : xppython3PlatformFolders) {
                if (itemExists(childPath(source, name)))
                    platforms.append(name);
            }
            // The list is captured by value, since the rule outlives this loop inside rules.
            rules.mustBeUnmarked = [platforms](const std::string& relative) {
                return platforms.isEmpty() || platforms.contains(firstComponent(relative));
            };
            rules.listExtras = true;
            // version.json is placed at the installed root by the installer and has its own pair
            // below, so it is not reported as an extra.
            rules.addedAtRoot = {"version.json"};
        } else {
            const QString folder = childPath(plugins, u"PythonPlugins"_s);
            items = {{childPath(*resources, pluginFileName), childPath(folder, pluginFileName)}};
            // The capabilities file is optional in the bundle; its pair exists only when it is
            // bundled.
            if (itemExists(childPath(*resources, capabilitiesFileName)))
                items.append({childPath(*resources, capabilitiesFileName),
                              childPath(folder, capabilitiesFileName)});
            items.append({bundledVersionFile, childPath(folder, versionFileName)});
            check.bundledVersion = bundled ? bundled->pi_plugin : u"?"_s;
            // Only the compared item itself, the empty relative path, must be free of the mark.
            rules.mustBeUnmarked = [](const std::string& relative) { return relative.empty(); };
        }
    } else {
        const std::optional<QString>& plugins = folders.touchPortal;
        if (!plugins)
            throw InstallerError::installer(12, u"Touch Portal plugins folder not set"_s);
        const QString installed = childPath(*plugins, tpPluginFolderName);
        items = {{childPath(*resources, u"tp-plugin"_s), installed},
                 {bundledVersionFile, childPath(installed, versionFileName)}};
        check.bundledVersion = bundled ? bundled->touchportal_plugin : u"?"_s;
        // Runnable and unmarked are required of items below the root whose last name is a Touch
        // Portal executable name and no component is hidden: "bin/.x/run" is skipped.
        const auto isExecutable = [](const std::string& relative) {
            return !relative.empty() && !anyHiddenComponent(relative) &&
                   touchPortalExecutableNames.contains(lastComponent(relative));
        };
        rules.mustBeRunnable = isExecutable;
        rules.mustBeUnmarked = isExecutable;
        rules.listExtras = true;
        rules.addedAtRoot = {"version.json"};
    }

    const QString title = componentTitle(component);
    // The parent of the first installed item is the plugins folder, PythonPlugins or the Touch
    // Portal plugins folder; it is settled before the existence test, so a half-finished
    // transaction does not decide whether the component counts as installed.
    finishInterruptedWork(*this, parentOf(items.first().second));
    logLine(u"\u2022 Verifying %1 in %2\u2026"_s.arg(title, shownPath(items.first().second)));
    // The first pair decides: the XPPython3 folder, the plugin file or the Touch Portal plugin
    // folder. When it is absent nothing is compared and the summary reads "not installed".
    check.installed = itemExists(items.first().second);
    if (check.installed) {
        for (const auto& [source, installed] : std::as_const(items)) {
            if (!itemExists(source))
                continue; // the bundle has none, so the installer places none
            compareWithBundle(native(source), native(installed), rules, report);
        }
    }
    const QString summary = checkSummary(component, check);
    logLine(check.matches() ? u"\u2705 "_s + summary : u"\u26A0\uFE0F "_s + summary);
    return check;
}

std::optional<QString> InstallerModel::repairComponent(Step component,
                                                       const ComponentFolders& folders) {
    // Repair is an install of the same step; tryInstallStep turns a thrown failure into the
    // returned message, so this logs and returns instead of throwing.
    logLine(u"\u2022 Repairing %1\u2026"_s.arg(componentTitle(component)));
    const std::optional<QString> failure = tryInstallStep(component, folders);
    logLine(failure ? stepFailedLine(component, *failure) : stepCompletedLine(component));
    return failure;
}

bool InstallerModel::removeComponent(Step component) {
    return removeComponent(component, chosenFolders());
}

bool InstallerModel::removeComponent(Step component, const ComponentFolders& folders) {
    const QString title = componentTitle(component);
    QString folder;    // the folder the component is removed from, locked throughout
    QStringList names; // its items there
    std::optional<ScopedFolderAccess> access;
    if (component == Step::installXPPython || component == Step::installPI) {
        const std::optional<QString>& xplane = folders.xplane;
        if (!xplane)
            throw InstallerError::installer(10, u"X\u2011Plane folder not set"_s);
        // Folder access is held through the optional until the function returns; the Touch Portal
        // branch starts none here.
        access.emplace(*this, *xplane);
        const QString plugins = childPath(*xplane, u"Resources/plugins"_s);
        if (component == Step::installXPPython) {
            folder = plugins;
            names = {u"XPPython3"_s};
        } else {
            // Our files one by one: PythonPlugins holds other plugins too.
            folder = childPath(plugins, u"PythonPlugins"_s);
            names = {pluginFileName, capabilitiesFileName, versionFileName};
        }
    } else {
        const std::optional<QString>& plugins = folders.touchPortal;
        if (!plugins)
            throw InstallerError::installer(12, u"Touch Portal plugins folder not set"_s);
        folder = *plugins;
        names = {tpPluginFolderName};
    }

    try {
        QStringList present;
        std::optional<FolderLock> lock;
        // A missing folder takes no lock and leaves present empty, so it returns false below.
        if (itemExists(folder)) {
            lock.emplace(folder);
            // What an interrupted installation or removal left goes first,
            // whether or not the component is still there.
            FileTransaction(systemFilePrimitives(), logLeftoversOf(*this))
                .finishInterrupted(folder, names);
            for (const QString& name : std::as_const(names)) {
                const QString item = childPath(folder, name);
                // Another plugin's version.json of that name stays.
                if (itemExists(item) && (name != versionFileName || component != Step::installPI ||
                                         isOurPluginVersionFile(item)))
                    present.append(name);
            }
        }
        // Returning here, before the in-use check, means removing something absent is never
        // refused.
        if (present.isEmpty()) {
            logLine(u"\u2022 %1 is not installed in %2; nothing to remove"_s.arg(
                title, shownPath(folder)));
            return false;
        }
        // Checked after the presence test and before any change; its throw is caught below,
        // logged, and the states refreshed.
        refuseIfInUse(component, folders);
        logLine(u"\u2022 Removing %1 from %2\u2026"_s.arg(title, shownPath(folder)));
        // All of the component's items leave together, or none does.
        const QStringList removed =
            FileTransaction(systemFilePrimitives(), logLeftoversOf(*this)).remove(folder, present);
        // Only the names the transaction reports as removed are logged.
        for (const QString& name : removed)
            logLine(u"\u2022 Removed "_s + shownPath(childPath(folder, name)));
    } catch (const InstallerError& error) {
        logLine(u"\u274C Removing %1 failed: %2"_s.arg(title, error.message()));
        // Refreshed on failure too, since finishInterrupted may already have changed the folder,
        // then the error is rethrown.
        refreshInstalledStates();
        throw;
    }
    logLine(u"\u2705 %1 removed"_s.arg(title));
    refreshInstalledStates();
    return true;
}
