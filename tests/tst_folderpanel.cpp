#include "TestSupport.h"

#include "ui/FileDialogFolderPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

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
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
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
        answer.start();

        FileDialogFolderPanel panel;
        const std::optional<QString> chosen = panel.chooseFolder(confirmText);
        QCOMPARE(acceptLabel, confirmText);
        QCOMPARE(fileMode, QFileDialog::Directory);
        QVERIFY(modal);
        QCOMPARE(chosen, accept ? std::optional<QString>(folder.path()) : std::nullopt);
    }
};

int main(int argc, char** argv) {
    TestHome home;
    QApplication app(argc, argv);
    TestFolderPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderpanel.moc"
