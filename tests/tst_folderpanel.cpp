#include "ModalAnswer.h"
#include "TestSupport.h"

#include "ui/FileDialogFolderPanel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFolderPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asksForOneExistingFolder_data() {
        QTest::addColumn<QString>("confirmText");
        QTest::addColumn<bool>("accept");
        QTest::newRow("X-Plane, chosen") << u"Choose X\u2011Plane Folder"_s << true;
        QTest::newRow("Touch Portal, chosen") << u"Choose Touch Portal Plugins"_s << true;
        QTest::newRow("cancelled") << u"Choose X\u2011Plane Folder"_s << false;
    }

    void asksForOneExistingFolder() {
        QFETCH(QString, confirmText);
        QFETCH(bool, accept);
        QTemporaryDir folder;

        // The dialog runs modally; answer it from the event loop it runs.
        QString acceptLabel;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        bool modal = false;
        const ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            acceptLabel = dialog->labelText(QFileDialog::Accept);
            fileMode = dialog->fileMode();
            modal = dialog->isModal();
            if (accept) {
                // Inside the folder with nothing selected: the folder itself is the choice.
                dialog->setDirectory(folder.path());
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
            } else {
                dialog->reject();
            }
        });

        FileDialogFolderPanel panel;
        const std::optional<QString> chosen = panel.chooseFolder(confirmText, std::nullopt);
        QCOMPARE(acceptLabel, confirmText);
        QCOMPARE(fileMode, QFileDialog::Directory);
        QVERIFY(modal);
        QCOMPARE(chosen, accept ? std::optional<QString>(folder.path()) : std::nullopt);
    }

    // The panel opens at the folder chosen so far, else at the home folder,
    // never at the working folder; in the window's dark look.
    void opensWhereTheUserLeftOff_data() {
        QTest::addColumn<QString>("chosenSoFar"); // empty: none; "gone": a folder since removed
        QTest::addColumn<bool>("opensThere");
        QTest::newRow("nothing chosen yet") << QString() << false;
        QTest::newRow("chosen before") << u"chosen"_s << true;
        QTest::newRow("chosen before, since removed") << u"gone"_s << false;
    }

    void opensWhereTheUserLeftOff() {
        QFETCH(QString, chosenSoFar);
        QFETCH(bool, opensThere);
        QTemporaryDir scratch;
        const QString chosen = scratch.path() + u"/X-Plane 12"_s;
        QVERIFY(QDir().mkpath(chosen));
        // The working folder is the program's folder when started from a file manager.
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
        std::optional<QString> given;
        if (!chosenSoFar.isEmpty())
            given = chosenSoFar == u"gone"_s ? scratch.path() + u"/gone"_s : chosen;

        QString openedAt;
        QColor background;
        const ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            openedAt = dialog->directory().absolutePath();
            background = dialog->palette().color(QPalette::Window);
            dialog->reject();
        });
        FileDialogFolderPanel().chooseFolder(u"Choose X\u2011Plane Folder"_s, given);
        QCOMPARE(openedAt, QDir(opensThere ? chosen : QDir::homePath()).absolutePath());
        QCOMPARE(background, VNTheme::palette().color(QPalette::Window));
        QVERIFY(background.lightness() < 80);
    }
};

int main(int argc, char** argv) {
    TestHome home;
    QApplication app(argc, argv);
    TestFolderPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderpanel.moc"
