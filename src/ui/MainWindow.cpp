/*
 * A bare window over the installer model: a step title, the model's log as a list, and Back, Next
 * and Open Logs Folder buttons that call straight into the model or the logger. Every change
 * signal of the model, whatever its field, redraws both the title and the whole log list.
 */
#include "MainWindow.h"

#include "core/InstallerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(InstallerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_step(new QLabel(this))
    , m_log(new QListWidget(this)) {
    setWindowTitle(u"Quorvin"_s);
    setMinimumSize(760, 560);

    auto* back = new QPushButton(u"Back"_s, this);
    auto* next = new QPushButton(u"Next"_s, this);
    auto* logs = new QPushButton(u"Open Logs Folder"_s, this);
    connect(back, &QPushButton::clicked, &m_model, &InstallerModel::back);
    connect(next, &QPushButton::clicked, &m_model, &InstallerModel::next);
    connect(logs, &QPushButton::clicked, this, [] { LoggerService::shared().revealInFinder(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(logs);
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_step);
    layout->addWidget(m_log, 1);
    layout->addLayout(buttons);

    connect(&m_model, &InstallerModel::changed, this, &MainWindow::refresh);
    // Filled once at construction, so the window is correct before the first change arrives.
    refresh();
}

void MainWindow::refresh() {
    m_step->setText(stepTitle(m_model.currentStep()));
    m_log->clear();
    m_log->addItems(m_model.log());
}
