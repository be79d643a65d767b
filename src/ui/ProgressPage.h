#pragma once

#include "WizardPage.h"

class MessageArea;
class QLabel;
class QPushButton;
class QTextEdit;
class VNProgressBar;

// The on-screen log: one caption line per entry, 6 apart, wrapping, in a
// rounded translucent area at most 200 high. New lines never move the view:
// the reader stays where they scrolled to.
class LogView : public QWidget {
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    static constexpr int maximumAreaHeight = 200;

    // Shows lines, appending when they only extend what is shown.
    void showLines(const QStringList& lines);
    // Shows lines from scratch, whatever was shown before.
    void rebuild(const QStringList& lines);
    QTextEdit* textView() const { return m_text; }
    // The lines on screen, in order.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void append(const QStringList& lines, qsizetype from);

    QTextEdit* m_text;
    qsizetype m_shownCount = 0;
    QString m_lastShown;
};

// Progress of the run, its log, and the failure with "Retry" and "Back". The
// same page stays on screen through all install steps of a run.
class ProgressPage : public WizardPage {
    Q_OBJECT

public:
    explicit ProgressPage(InstallerModel& model, QWidget* parent = nullptr);

    void refreshAll() override;
    void refresh(InstallerModel::Field field) override;

    // The page has been put on screen: a run that has not started a step yet
    // (empty stage label) is started now; otherwise nothing happens.
    void appeared();

private:
    void showLabel();
    void showError();

    QLabel* m_stage;
    VNProgressBar* m_bar;
    LogView* m_log;
    QLabel* m_error;
    MessageArea* m_errorArea;
    QWidget* m_errorActions;
    QPushButton* m_retry = nullptr;
};
