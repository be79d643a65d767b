#pragma once

#include "FileFixtures.h"
#include "TestSupport.h"

// A bundle laid out like the real one, every item carrying the quarantine
// mark as a download would, and an empty X-Plane and Touch Portal folder.
class InstallFixture {
public:
    InstallFixture();

    QString xplane() const;
    QString touchPortal() const;
    QString xppython3() const;
    QString pythonPlugins() const;
    QString tpPlugin() const;
    QString resource(const QString& relative) const;
    // Marks every item below the resources folder, as a download would.
    void markAllResources() const;

    BundleFixture bundle;
    QTemporaryDir folders;
};

// A model on ThreadTaskQueues over the fixture, its two folders set as
// choices in the folder panel would set them.
ModelUnderTest makeInstallModel(const InstallFixture& fixture,
                                const QStringList& arguments = {QStringLiteral("quorvin")});

// Runs the main queue until the install run ends on done or on a failure;
// false when it did not end in time.
bool finishRun(ModelUnderTest& m);

// Every file and folder below root, relative, sorted.
QStringList treeOf(const QString& root);
