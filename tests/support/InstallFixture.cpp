/*
 * Builds a bundle holding the resources an install reads, marks every item as downloaded, and
 * creates empty target folders under one temporary folder; makeInstallModel then points a model at
 * those folders. finishRun drives the model's main queue to an end state and then settles
 * background and pending main work. treeOf lists a tree so a test can compare what an install left
 * behind.
 */
#include "InstallFixture.h"

#include <QDir>
#include <QDirIterator>

#include <stdexcept>

using namespace Qt::StringLiterals;

InstallFixture::InstallFixture() {
    // version.json gets BundleFixture::defaultVersionJson's content.
    bundle.writeVersionJson();
    bundle.writeResource(u"xppython3/XPPython3/mac_x64/XPPython3.xpl"_s, "x64 plugin");
    bundle.writeResource(u"xppython3/XPPython3/mac_arm64/XPPython3.xpl"_s, "arm64 plugin");
    bundle.writeResource(u"xppython3/XPPython3/README.txt"_s, "readme");
    bundle.writeResource(u"PI_C172TouchPortal.py"_s, "class PythonInterface: pass\n");
    bundle.writeResource(u"aircraft_capabilities.json"_s, "{\"aircraft\": \"C172\"}");
    bundle.writeResource(u"tp-plugin/entry.tp"_s, "{\"sdk\": 6}");
    bundle.writeResource(u"tp-plugin/launcher.py"_s, "print('launch')\n");
    bundle.writeResource(u"tp-plugin/tp-xplane-cessna-plugin-macos"_s, "#!/bin/sh\n");
    // Marking comes after all writes because it covers only items that exist at that moment;
    // resources written later stay unmarked unless it runs again.
    markAllResources();
    // mkpath also creates the missing parents inside folders, so both targets exist and are empty.
    QDir().mkpath(xplane());
    QDir().mkpath(touchPortal());
}

void InstallFixture::markAllResources() const {
    QDirIterator it(bundle.resourcesPath(), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Links are skipped. Any item that cannot be marked throws, so no test runs on a partly
        // marked bundle.
        if (!it.fileInfo().isSymLink() && !setQuarantineMark(path))
            throw std::runtime_error("cannot set the quarantine mark on " + path.toStdString());
    }
}

QString InstallFixture::xplane() const {
    return folders.path() + u"/X-Plane 12"_s;
}

QString InstallFixture::touchPortal() const {
    return folders.path() + u"/TouchPortal/plugins"_s;
}

QString InstallFixture::xppython3() const {
    return xplane() + u"/Resources/plugins/XPPython3"_s;
}

QString InstallFixture::pythonPlugins() const {
    return xplane() + u"/Resources/plugins/PythonPlugins"_s;
}

QString InstallFixture::tpPlugin() const {
    return touchPortal() + u"/xplane-touchportal-vantelo-plugin"_s;
}

QString InstallFixture::resource(const QString& relative) const {
    return bundle.resourcesPath() + u'/' + relative;
}

ModelUnderTest makeInstallModel(const InstallFixture& fixture, const QStringList& arguments) {
    ModelUnderTest m = makeModel(fixture.bundle.bundle(), arguments);
    m->setXplanePath(fixture.xplane());
    m->setTouchPortalPlugins(fixture.touchPortal());
    return m;
}

bool finishRun(ModelUnderTest& m) {
    // Stops as soon as the step is done or an error is set; the returned flag tells whether that
    // happened before runMainUntil gave up.
    const bool ended = m.queues->runMainUntil(
        [&] { return m->currentStep() == Step::done || m->error().has_value(); });
    // Waits for background work, then runs any main tasks still queued, so the model has settled
    // before the test inspects it, even after an early error.
    m.queues->waitForBackground();
    m.queues->runPendingMainTasks();
    return ended;
}

QStringList treeOf(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are relative to root with '/' separators, such as "Resources/plugins".
        const QString entry = QDir(root).relativeFilePath(it.next());
#ifdef _WIN32
        // Under Wine a file's stream is listed as an entry of its own;
        // Windows never lists a name with ':'.
        if (entry.contains(u':'))
            continue;
#endif
        entries.append(entry);
    }
    // Sorting makes the list independent of the iterator's listing order.
    entries.sort();
    return entries;
}
