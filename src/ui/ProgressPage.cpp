/*
 * Shows a running install: a heading that names the current step, a progress bar, the log and,
 * after a failure, the message with "Retry" and "Back". The model reports each changed field to
 * refresh, which updates only the widget tied to that field, while refreshAll redraws everything
 * and rebuilds the log from scratch. LogView remembers how many lines it shows and the last of
 * them, so a log that only grew is appended to and any other log is rebuilt. appeared starts the
 * install flow only when no step has begun yet.
 */
#include "ProgressPage.h"

#include "Accessibility.h"
#include "Buttons.h"
#include "Indicators.h"
#include "Shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The padding between the translucent veil and the text, the veil's corner radius, and the top
// margin of each log line after the first.
constexpr int logInset = 4;
constexpr qreal logRadius = 8;
constexpr int lineGap = 6;

// During these steps the heading shows the current step's title instead of the model's stage
// label.
bool isInstallStep(Step step) {
    return step == Step::installXPPython || step == Step::installPI || step == Step::installTP;
}

// Inserts a line of the log, its marks in a colour emoji font so that they
// look alike everywhere.
void insertLine(QTextCursor& cursor, const QString& line) {
    // Splits the line into runs of emoji and of other characters, inserting each run with its own
    // format; "✅ Done" goes in as "✅" in the emoji fonts, then " Done" plain. It walks code
    // points, not UTF-16 units, so a character outside the basic plane is never cut in two.
    QTextCharFormat emoji;
    emoji.setFontFamilies(VNTheme::emojiFamilies());
    const QTextCharFormat plain;
    QString run;
    bool runIsEmoji = false;
    for (const char32_t character : line.toUcs4()) {
        const bool isEmoji = VNTheme::isEmoji(character);
        // A run is flushed only when the kind changes and the run holds something, so the first
        // character never flushes.
        if (isEmoji != runIsEmoji && !run.isEmpty()) {
            cursor.insertText(run, runIsEmoji ? emoji : plain);
            run.clear();
        }
        runIsEmoji = isEmoji;
        run += QString::fromUcs4(&character, 1);
    }
    if (!run.isEmpty())
        cursor.insertText(run, runIsEmoji ? emoji : plain);
}
} // namespace

// The failure message. It wraps, and once it is longer than a few lines it
// scrolls inside its own area, so that "Retry" and "Back" below it stay in
// view at any window size and the page itself never needs to scroll.
class MessageArea : public QScrollArea {
public:
    // Four lines of the message's line spacing is the area's greatest height; longer messages
    // scroll inside it.
    static constexpr int maximumLines = 4;

    // Resizable, so the label takes the area's width and wraps to it; no focus, so Tab goes past
    // the area to the buttons; transparent, so the page shows through; fixed vertically, so the
    // layout takes its height from heightForWidth.
    MessageArea(QLabel* message, QWidget* parent)
        : QScrollArea(parent)
        , m_message(message) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setWidget(message);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        message->setAutoFillBackground(false);
        VNTheme::styleScrollBar(verticalScrollBar(), 0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    // The label's wrapped height at this width, or its size hint when it gives none, capped at
    // four lines; with a line spacing of 20 the cap is 80, so a message wrapping to 6 lines (120)
    // gets 80 and a scroll bar.
    int heightForWidth(int width) const override {
        const int cap = maximumLines * m_message->fontMetrics().lineSpacing();
        const int text = m_message->heightForWidth(width);
        return std::min(text < 0 ? m_message->sizeHint().height() : text, cap);
    }
    QSize sizeHint() const override {
        // Before the first layout the width is 0, so 400 stands in until the real width is known.
        const int width = this->width() > 0 ? this->width() : 400;
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return QSize(60, heightForWidth(width())); }

private:
    QLabel* m_message;
};

// Between 72 and 200 high. Read-only with no undo history, Tab moves the focus on instead of
// typing a tab, and the scroll bar is always shown, so the wrapping width stays the same whether
// the log overflows or not.
LogView::LogView(QWidget* parent)
    : QWidget(parent)
    , m_text(new QTextEdit(this)) {
    setMaximumHeight(maximumAreaHeight);
    setMinimumHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_text->setObjectName(u"logText"_s);
    m_text->setAccessibleName(u"Installation log"_s);
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false);
    m_text->setTabChangesFocus(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFont(VNTheme::font(VNTextStyle::caption2));
    m_text->document()->setDocumentMargin(6);
    QPalette palette = m_text->palette();
    // A transparent base and a viewport that does not fill let the veil painted by paintEvent show
    // behind the text; the text colour is set for the active and inactive groups only.
    palette.setColor(QPalette::Base, Qt::transparent);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, VNTheme::secondary());
    m_text->setPalette(palette);
    m_text->viewport()->setAutoFillBackground(false);
    VNTheme::styleScrollBar(m_text->verticalScrollBar());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(logInset, logInset, logInset, logInset);
    layout->addWidget(m_text);
}

void LogView::showLines(const QStringList& lines) {
    const bool extendsShown = lines.size() >= m_shownCount &&
                              (m_shownCount == 0 || lines.at(m_shownCount - 1) == m_lastShown);
    if (!extendsShown)
        rebuild(lines);
    else if (lines.size() > m_shownCount)
        append(lines, m_shownCount);
}

// The count is reset before appending; an empty list leaves the count at 0, and showLines then
// ignores the stale last line.
void LogView::rebuild(const QStringList& lines) {
    m_text->clear();
    m_shownCount = 0;
    if (!lines.isEmpty())
        append(lines, 0);
}

// Precondition: lines is not empty and from is below its size, as both callers ensure. The scroll
// position is kept and restored after inserting, so new lines never move the view.
void LogView::append(const QStringList& lines, qsizetype from) {
    QScrollBar* bar = m_text->verticalScrollBar();
    const int position = bar->value();

    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextBlockFormat spaced;
    spaced.setTopMargin(lineGap);
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(spaced);
        insertLine(cursor, lines.at(i));
    }
    cursor.endEditBlock();
    m_shownCount = lines.size();
    m_lastShown = lines.constLast();

    bar->setValue(position);
}

// Read back from the document's blocks; with nothing shown it returns no lines rather than the
// cleared document's single empty block.
QStringList LogView::shownLines() const {
    QStringList result;
    if (m_shownCount == 0)
        return result;
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next())
        result.append(block.text());
    return result;
}

// The veil covers the whole widget; the text edit above it is transparent.
void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), logRadius),
                     QColor(255, 255, 255, 13)); // a thin veil, white at 0.05
}

// Builds the column, wires Retry to rerun the install flow and Back to the model's step back, then
// shows the model's present state.
ProgressPage::ProgressPage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent)
    , m_stage(
          makeLabel(QString(), VNTextStyle::subheadline, VNTheme::primary(), u"stageLabel"_s, this))
    , m_bar(new VNProgressBar(this))
    , m_log(new LogView(this))
    , m_error(
          makeLabel(QString(), VNTextStyle::body, VNTheme::failure(), u"errorLabel"_s, this, true))
    , m_errorArea(new MessageArea(m_error, this))
    , m_errorActions(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The bar and its label form one block, 6 of padding below.
    auto* progress = new QVBoxLayout;
    progress->setSpacing(6);
    progress->setContentsMargins(0, 0, 0, 6);
    setHeading(m_stage);
    progress->addWidget(m_stage);
    m_bar->setObjectName(u"progressBar"_s);
    progress->addWidget(m_bar);
    column->addLayout(progress);

    m_log->setObjectName(u"logView"_s);
    // A stretch of 1 gives the log the spare height, up to its 200 maximum.
    column->addWidget(m_log, 1);

    // Selectable by mouse, so the failure text can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A failure ends the run while the keyboard is elsewhere (on the log):
    // a screen reader announces a notification as it appears.
    setAccessibleRole(m_error, QAccessible::Notification);
    m_errorArea->setObjectName(u"errorArea"_s);
    column->addWidget(m_errorArea);
    auto* actions = new QHBoxLayout(m_errorActions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_retry = new VNButton(u"Retry"_s, VNSecondaryButtonStyle(), m_errorActions);
    m_retry->setObjectName(u"retryButton"_s);
    auto* back = new VNButton(u"Back"_s, VNSecondaryButtonStyle(), m_errorActions);
    back->setObjectName(u"errorBackButton"_s);
    actions->addWidget(m_retry);
    actions->addWidget(back);
    actions->addStretch(1);
    column->addWidget(m_errorActions);
    column->addStretch(0);

    connect(m_retry, &QPushButton::clicked, &m_model, &InstallerModel::runInstallFlow);
    connect(back, &QPushButton::clicked, &m_model, &InstallerModel::back);
    refreshAll();
}

// An empty stage label means no step has started; coming back to the page during a run or after a
// failure starts nothing.
void ProgressPage::appeared() {
    if (m_model.stageLabel().isEmpty())
        m_model.runInstallFlow();
}

// Empty label gives "Installing…"; an install step gives that step's title; any other step keeps
// the model's label. The bar's accessible name follows the heading label's text.
void ProgressPage::showLabel() {
    // Once a step has started, the label names the step the sidebar marks:
    // after a failure, Back moves to an earlier step while the stage label
    // still holds the failed one.
    const QString& label = m_model.stageLabel();
    const Step step = m_model.currentStep();
    setHeadingText(label.isEmpty()       ? u"Installing\u2026"_s
                   : isInstallStep(step) ? stepTitle(step)
                                         : label);
    m_bar->setAccessibleName(m_stage->text());
}

// With no error the text is emptied and the area hidden; updateGeometry makes the layout ask
// heightForWidth again for the new text.
void ProgressPage::showError() {
    const std::optional<QString>& error = m_model.error();
    const QString message = error.value_or(QString());
    m_error->setText(message);
    m_error->setAccessibleName(message);
    // What Retry would retry, read when the keyboard reaches it.
    m_retry->setAccessibleDescription(message);
    m_errorArea->setVisible(error.has_value());
    m_errorArea->updateGeometry();
    setVisibleKeepingFocus(m_errorActions, error.has_value());
}

// The log is rebuilt rather than extended, since what LogView shows may not match the model's log.
void ProgressPage::refreshAll() {
    showLabel();
    m_bar->setFraction(m_model.overallProgress());
    m_log->rebuild(m_model.log());
    showError();
}

void ProgressPage::refresh(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    // stageLabel and currentStep both feed the heading; fields the page does not show are ignored.
    switch (field) {
    case Field::stageLabel:
    case Field::currentStep:
        showLabel();
        break;
    case Field::overallProgress:
        m_bar->setFraction(m_model.overallProgress());
        break;
    case Field::log:
        m_log->showLines(m_model.log());
        break;
    case Field::error:
        showError();
        break;
    default:
        break;
    }
}
