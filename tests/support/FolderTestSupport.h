#pragma once

#include "TestSupport.h"

#include <QSettings>

// A folder panel that gives prepared answers in order and records what it
// was asked. An empty answer, or none left, is a cancel.
class ScriptedFolderPanel final : public FolderPanel {
public:
    QStringList answers;
    QStringList confirmTexts;
    QList<std::optional<QString>> chosenBefore;

    std::optional<QString> chooseFolder(const QString& confirmText,
                                        const std::optional<QString>& chosenSoFar) override;
};

struct FolderModelUnderTest : ModelUnderTest {
    ScriptedFolderPanel* panel = nullptr; // owned by the model
};

// A model on ThreadTaskQueues whose user defaults are settingsFile and whose
// folder panel the test scripts. Each call is one run of the program.
FolderModelUnderTest makeFolderModel(const AppBundle& bundle, const QString& settingsFile);

// Field changes as "name=value" texts (on-screen log changes left out), to
// compare the order in which the main queue applies them.
class FieldRecorder {
public:
    explicit FieldRecorder(const InstallerModel& model);
    ~FieldRecorder();
    FieldRecorder(const FieldRecorder&) = delete;
    FieldRecorder& operator=(const FieldRecorder&) = delete;

    QStringList takeAll();

private:
    QStringList m_changes;
    QMetaObject::Connection m_connection;
};

QString describe(const std::optional<QString>& value);
