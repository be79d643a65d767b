#pragma once

#include <QWidget>

class InstallerModel;
class QLabel;
class QListWidget;

// A plain window over the model: the current step and the on-screen log.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(InstallerModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    InstallerModel& m_model;
    QLabel* m_step;
    QListWidget* m_log;
};
