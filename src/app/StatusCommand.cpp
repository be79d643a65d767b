/*
 * Gives --status its report: detectAndWait runs the model's detection inside a local event loop
 * until the model stops being busy, then statusReport reads the model's installed rows and chosen
 * folders.
 */
#include "StatusCommand.h"

#include "CommandLine.h"

#include "core/FileOps.h"
#include "core/InstalledStatus.h"
#include "core/InstallerModel.h"

#include <QEventLoop>

#include <cstdio>

using namespace Qt::StringLiterals;

void detectAndWait(InstallerModel& model) {
    QEventLoop loop;
    // The loop quits only when isBusy changes to false; changes to any other field are ignored.
    QObject::connect(&model, &InstallerModel::changed, &loop, [&](InstallerModel::Field field) {
        if (field == InstallerModel::Field::isBusy && !model.isBusy())
            loop.quit();
    });
    model.detect();
    // Detection's last queued task clears isBusy, after every other task it queued.
    if (model.isBusy())
        loop.exec();
}

QString statusReport(const InstallerModel& model) {
    QString report;
    for (const StatusRow& row : installedStatusRows(model))
        report += row.title + u": "_s + installedStatusText(row.version) + u'\n';
    const QString notSet = u"Not set"_s;
    const auto shown = [&notSet](const std::optional<QString>& path) {
        return path ? shownPath(*path) : notSet;
    };
    report += u"X\u2011Plane folder: "_s + shown(model.xplanePath());
    // The X-Plane version is added only when a folder is set and a version was found; a folder
    // with no known version prints its path alone.
    if (model.xplanePath() && model.xplaneVersion())
        report += u" (X\u2011Plane %1)"_s.arg(*model.xplaneVersion());
    report += u'\n';
    report += u"Touch Portal \u2013 Plugins folder: "_s + shown(model.touchPortalPlugins()) + u'\n';
    return report;
}

int runStatusCommand() {
    InstallerModel model(InstallerEnvironment::forProcess());
    detectAndWait(model);
    print(stdout, statusReport(model));
    return 0;
}
