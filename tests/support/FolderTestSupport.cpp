/*
 * Provides a scripted folder panel, a builder that wires the panel and ThreadTaskQueues into an
 * InstallerModel, and a recorder of the model's field changes. makeFolderModel keeps raw pointers
 * to the queues and panel, then moves their ownership into the model's environment, so a test
 * reaches both beside the model it holds. FieldRecorder turns each changed signal into a
 * "name=value" text as the signal arrives, so takeAll returns them in emission order.
 */
#include "FolderTestSupport.h"

#include <QMetaEnum>

using namespace Qt::StringLiterals;

std::optional<QString>
ScriptedFolderPanel::chooseFolder(const QString& confirmText,
                                  const std::optional<QString>& chosenSoFar) {
    // Every call is recorded whether it is answered or cancelled, so a test can check how often
    // the panel was asked and with what.
    confirmTexts.append(confirmText);
    chosenBefore.append(chosenSoFar);
    // Answers are consumed front to back. For example, answers {"/a", ""} give "/a", then a
    // cancel, then cancels from then on.
    const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

FolderModelUnderTest makeFolderModel(const AppBundle& bundle, const QString& settingsFile) {
    // Raw pointers are taken before the unique_ptrs are moved into the environment; after the
    // moves, get() would return null.
    auto queues = std::make_unique<ThreadTaskQueues>();
    auto panel = std::make_unique<ScriptedFolderPanel>();
    FolderModelUnderTest result;
    result.queues = queues.get();
    result.panel = panel.get();
    InstallerEnvironment environment;
    // Same first argument as makeModel's default, so both builders give the model the same program
    // path.
    environment.arguments = {u"/opt/quorvin/quorvin"_s};
    environment.bundle = bundle;
    environment.queues = std::move(queues);
    environment.settingsFile = settingsFile;
    environment.folderPanel = std::move(panel);
    result.model = std::make_unique<InstallerModel>(std::move(environment));
    return result;
}

QString describe(const std::optional<QString>& value) {
    return value ? *value : u"none"_s;
}

FieldRecorder::FieldRecorder(const InstallerModel& model) {
    using Field = InstallerModel::Field;
    // The connection has no context object, so the destructor must disconnect it before this
    // recorder's list goes away.
    m_connection = QObject::connect(&model, &InstallerModel::changed, [this, &model](Field field) {
        const auto flag = [](bool on) { return on ? u"true"_s : u"false"_s; };
        QString value;
        switch (field) {
        // Log changes return before anything is appended, so they leave no entry.
        case Field::log:
            return;
        case Field::isBusy:
            value = flag(model.isBusy());
            break;
        case Field::xplaneDetected:
            value = flag(model.xplaneDetected());
            break;
        case Field::tpDetected:
            value = flag(model.tpDetected());
            break;
        case Field::piPresent:
            value = flag(model.piPresent());
            break;
        case Field::xplanePath:
            value = describe(model.xplanePath());
            break;
        case Field::touchPortalPlugins:
            value = describe(model.touchPortalPlugins());
            break;
        case Field::installedXPPythonVersion:
            value = describe(model.installedXPPythonVersion());
            break;
        case Field::installedPI_Version:
            value = describe(model.installedPI_Version());
            break;
        case Field::installedTP_Version:
            value = describe(model.installedTP_Version());
            break;
        case Field::error:
            value = describe(model.error());
            break;
        case Field::overallProgress:
            value = QString::number(model.overallProgress());
            break;
        case Field::xplaneFolderNote:
            value = describe(model.xplaneFolderNote());
            break;
        case Field::xplaneVersion:
            value = describe(model.xplaneVersion());
            break;
        // A field without a case is still recorded, with "?" as its value, so an unexpected change
        // shows up in the list.
        default:
            value = u"?"_s;
        }
        // The name comes from the enum's meta data, giving texts such as "isBusy=true", or
        // "error=none" for an empty optional.
        m_changes.append(
            QString::fromLatin1(QMetaEnum::fromType<Field>().valueToKey(static_cast<int>(field))) +
            u'=' + value);
    });
}

FieldRecorder::~FieldRecorder() {
    QObject::disconnect(m_connection);
}

QStringList FieldRecorder::takeAll() {
    // Hands over the collected texts and leaves the list empty, so each call sees only changes
    // since the previous one.
    return std::exchange(m_changes, {});
}
