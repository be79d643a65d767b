#include "WizardView.h"

#include "Accessibility.h"
#include "Buttons.h"
#include "DonePage.h"
#include "GlassCard.h"
#include "Indicators.h"
#include "LocationsPage.h"
#include "MaintenanceDialog.h"
#include "ProgressPage.h"
#include "QuitQuestion.h"
#include "ReviewPage.h"
#include "Shapes.h"
#include "StatusTag.h"
#include "Theme.h"
#include "WelcomePage.h"
#include "core/FileOps.h"
#include "core/Logger.h"
#include "platform/RevealInFileManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString stepKey(Step step) {
    switch (step) {
    case Step::welcome:
        return u"welcome"_s;
    case Step::choosePaths:
        return u"choosePaths"_s;
    case Step::review:
        return u"review"_s;
    case Step::installXPPython:
        return u"installXPPython"_s;
    case Step::installPI:
        return u"installPI"_s;
    case Step::installTP:
        return u"installTP"_s;
    case Step::done:
        return u"done"_s;
    }
    return QString();
}

namespace {

// A frameless vertical scrolling area around content, through which the card
// behind it shows.
QScrollArea* scrollingInCard(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    VNTheme::styleScrollBar(scroll->verticalScrollBar(), static_cast<int>(GlassCard::cornerRadius));
    scroll->setWidget(content);
    // The card shows through: setWidget() turns background filling on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

// The header band: a faint veil over the gradient.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 8));
    }
};

// The application icon at 64 × 64, clipped to a rounded rectangle (radius 12)
// and casting a shadow (black at 0.33, blur 8, 4 down).
class AppIconView : public QWidget {
public:
    static constexpr int side = 64;
    static constexpr int blur = 8;
    static constexpr int offsetY = 4;
    static constexpr QMargins reach{blur, blur - offsetY, blur, blur + offsetY};

    AppIconView(QImage icon, QWidget* parent)
        : QWidget(parent)
        , m_icon(std::move(icon)) {
        setFixedSize(side + reach.left() + reach.right(), side + reach.top() + reach.bottom());
        // The product's title stands beside it.
        hideFromAssistiveTechnology(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (m_cache.isNull() || m_cache.devicePixelRatio() != dpr)
            m_cache = render(dpr);
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_cache);
    }

private:
    QPixmap render(qreal dpr) const {
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        const QRectF iconRect(reach.left() * dpr, reach.top() * dpr, side * dpr, side * dpr);
        const QPainterPath shape = continuousRoundedRect(iconRect, 12 * dpr);

        QImage shadow(pixels, QImage::Format_Alpha8);
        shadow.fill(0);
        {
            QPainter painter(&shadow);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape.translated(0, offsetY * dpr), QColor(0, 0, 0, 84));
        }
        blurAlpha(shadow, blur * dpr / 2.5);

        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(0, 0, shadow);
        painter.setClipPath(shape);
        if (!m_icon.isNull()) {
            painter.drawImage(iconRect, m_icon);
        } else {
            // No icon in the bundle: an accent tile with the product's initial.
            painter.fillPath(shape, VNTheme::accent());
            QFont font = VNTheme::font(VNTextStyle::windowTitle);
            font.setPixelSize(static_cast<int>(34 * dpr));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(iconRect, Qt::AlignCenter, u"V"_s);
        }
        painter.end();
        QPixmap pixmap = QPixmap::fromImage(canvas);
        pixmap.setDevicePixelRatio(dpr);
        return pixmap;
    }

    QImage m_icon;
    QPixmap m_cache;
};

// A sidebar row: the step's title behind a circle of 8 that is in the accent
// colour up to the current step and dim after it. One label, so that a
// screen reader reads each step once.
class StepLabel : public QLabel {
public:
    static constexpr int dot = 8;
    static constexpr int gap = 10;

    StepLabel(const QString& title, QWidget* parent)
        : QLabel(title, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setIndent(dot + gap);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setContentsMargins(0, 2, 0, 2);
    }

    void setReached(bool reached) {
        if (property("reached").isValid() && property("reached").toBool() == reached)
            return;
        setProperty("reached", reached);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(property("reached").toBool() ? VNTheme::accent()
                                                      : QColor(255, 255, 255, 38));
        painter.drawEllipse(QRectF(0, (height() - dot) / 2.0, dot, dot));
    }
};

// The pages of the content card. A scrolling area gives a widget whose height
// depends on its width the height it prefers for that width; for a page that
// would mean scrolling the card while the page could still shrink (its log
// area, its stretch). The stack asks for the least height its page needs, so
// the card scrolls only when the page cannot fit at all.
class PageStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    int heightForWidth(int width) const override {
        const QWidget* page = currentWidget();
        if (!page || !page->layout())
            return QStackedWidget::heightForWidth(width);
        const QMargins margins = contentsMargins();
        return page->layout()->totalMinimumHeightForWidth(width - margins.left() -
                                                          margins.right()) +
               margins.top() + margins.bottom();
    }
};

// What the window scrolls on a screen too small for it. It takes the
// window's height whatever its pages would like for its width: the content
// card scrolls a page that does not fit, as it does in a window of the
// minimum size, and only below that size does the whole window scroll.
class WindowContent : public QWidget {
public:
    using QWidget::QWidget;

    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }
};

bool isInstallStep(Step step) {
    return step == Step::installXPPython || step == Step::installPI || step == Step::installTP;
}

QImage applicationIcon(const InstallerModel& model) {
    if (const std::optional<QString> resources = model.bundle().resourcesPath()) {
        QImage image(*resources + u"/AppIcon.png"_s);
        if (!image.isNull())
            return image;
    }
    const QIcon icon = QApplication::windowIcon();
    return icon.isNull() ? QImage() : icon.pixmap(256, 256).toImage();
}

} // namespace

WizardView::WizardView(InstallerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(u"wizardView"_s);
    setWindowTitle(u"Quorvin"_s);
    // A top-level window to assistive technology, announced by its title.
    setAccessibleRole(this, QAccessible::Window);
    setPalette(VNTheme::palette());
    setFont(VNTheme::font(VNTextStyle::body));

    auto* frame = new WindowContent;
    frame->setObjectName(u"windowContent"_s);
    m_frame = frame;
    // Only the height: on a screen narrower than the minimum width the
    // content takes the window's width, down to what its pages need, so
    // that nothing scrolls sideways on a screen of 640 points or more.
    // Below the minimum height the header gives up its padding first.
    frame->setMinimumHeight(leastContentHeight);
    auto* root = new QVBoxLayout(frame);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeHeader());
    root->addWidget(new VNDivider(this));

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(mainRowPadding, mainRowPadding, mainRowPadding, mainRowPadding);
    mainRow->setSpacing(16);
    mainRow->addWidget(makeSidebar());
    mainRow->addWidget(makeContent(), 1);
    root->addLayout(mainRow, 1);

    root->addWidget(new VNDivider(this));
    root->addWidget(makeFooter());

    // On a screen smaller than the minimum size (a small screen at a large
    // scale) the window fits the screen instead and its content scrolls, so
    // that the footer's buttons can still be reached.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"windowScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    VNTheme::styleScrollBar(scroll->verticalScrollBar());
    VNTheme::styleScrollBar(scroll->horizontalScrollBar());
    scroll->setWidget(frame);
    scroll->viewport()->setAutoFillBackground(false);
    frame->setAutoFillBackground(false);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(scroll);
    m_announcer = new Announcer(this);
    setMinimumSize(minimumSizeFor(screen()->availableGeometry().size()));

    connect(&m_model, &InstallerModel::changed, this, [this](InstallerModel::Field field) {
        QWidget* const before = focusWidget();
        const QPointer<QWidget> previous = before;
        modelChanged(field);
        if (before) // once the window has had focus at all
            restoreFocus(previous);
    });
    showSidebarRows();
    showStep();
    // The first page is read with the window that opens.
    m_announcedHeading = page(*m_shownPage)->heading();
    setTabOrder(m_back, m_forward);
    setTabOrder(m_forward, m_close);
    fitHeader();
    resize(initialSize(screen()->availableGeometry().size()));
}

namespace {
// Room for a title bar and the frame, which the window manager adds.
constexpr QSize windowFrame(16, 48);
} // namespace

QSize WizardView::minimumSizeFor(const QSize& available) {
    const QSize fitting = available - windowFrame;
    return QSize(available.width() >= minimumWidth ? minimumWidth : fitting.width(),
                 available.height() >= minimumHeight ? minimumHeight : fitting.height());
}

QSize WizardView::initialSize(const QSize& available) {
    return QSize(900, 660).boundedTo(available - windowFrame).expandedTo(minimumSizeFor(available));
}

QWidget* WizardView::tag(const QString& text, QWidget* parent) {
    return new VNStatusTag(text, parent);
}

bool WizardView::forwardEnabled(const InstallerModel& model) {
    if (model.isBusy())
        return false;
    // A failed step is left through Retry or Back only: moving on would reach
    // the completion page without the failed component installed.
    if (isInstallStep(model.currentStep()) && model.error())
        return false;
    if (model.currentStep() == Step::choosePaths) {
        const bool needsXPlane = model.doInstallXPPython() || model.doInstallPI();
        if (needsXPlane && !model.xplanePath())
            return false;
        if (model.doInstallTP() && !model.touchPortalPlugins())
            return false;
    }
    return true;
}

void WizardView::closeEvent(QCloseEvent* event) {
    if (!m_model.isInstalling() || m_quitting) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_quitQuestion && m_quitQuestion->isVisible())
        return; // already asking
    m_quitQuestion = makeQuitWhileInstallingQuestion(this);
    connect(m_quitQuestion, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        if (button->objectName() == u"quitAfterStepButton"_s)
            quitAfterCurrentStep();
    });
    // Once the install has ended there is nothing left to decide.
    connect(&m_model, &InstallerModel::installEnded, m_quitQuestion, &QMessageBox::reject);
    m_quitQuestion->open();
}

void WizardView::quitAfterCurrentStep() {
    m_quitting = true;
    if (!m_model.stopAfterCurrentStep()) {
        close(); // the run ended while the question was open
        return;
    }
    // The running step is never cut short; its end is logged before the
    // application ends.
    connect(&m_model, &InstallerModel::installEnded, this, &WizardView::closeRequested,
            Qt::SingleShotConnection);
    hide();
    Q_EMIT leaving();
}

bool WizardView::backEnabled(const InstallerModel& model) {
    return model.currentStep() != Step::welcome && !model.isBusy();
}

WizardView::PageKind WizardView::pageFor(Step step) {
    switch (step) {
    case Step::welcome:
        return PageKind::welcome;
    case Step::choosePaths:
        return PageKind::locations;
    case Step::review:
        return PageKind::review;
    case Step::installXPPython:
    case Step::installPI:
    case Step::installTP:
        return PageKind::progress;
    case Step::done:
        return PageKind::done;
    }
    return PageKind::welcome;
}

QWidget* WizardView::makeHeader() {
    auto* header = new HeaderBand(this);
    header->setObjectName(u"header"_s);
    m_header = header;
    auto* row = new QHBoxLayout(header);
    row->setSpacing(6);

    auto* icon = new AppIconView(applicationIcon(m_model), header);
    icon->setObjectName(u"appIcon"_s);
    row->addWidget(icon);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addStretch(1);
    titles->addWidget(makeLabel(u"Touch Portal Plugin (vantelo) for Xplane 12"_s,
                                VNTextStyle::windowTitle, VNTheme::primary(), u"headerTitle"_s,
                                header));
    titles->addWidget(makeLabel(u"Touch Portal plugin for planes (for now Cessna 172) & "
                                u"X\u2011Plane plugins installation assistant"_s,
                                VNTextStyle::caption, VNTheme::secondary(), u"headerSubtitle"_s,
                                header, true));
    titles->addStretch(1);
    row->addLayout(titles, 1);

    m_headerSpinner = new VNSpinner(header);
    m_headerSpinner->setObjectName(u"headerSpinner"_s);
    row->addWidget(m_headerSpinner);
    return header;
}

void WizardView::fitHeader() {
    if (!m_footer)
        return; // still being built
    // What the rows below ask for: the sidebar card with every row and button
    // in view, the main row's padding, the footer and the two dividers.
    // Its rows may just have been rebuilt: measured afresh. The stretch below
    // its buttons, and the spacing before it, need no room.
    auto* sidebar = static_cast<QBoxLayout*>(m_sidebarContent->layout());
    sidebar->invalidate();
    // Rows that wrap need the height they take at the sidebar's own width,
    // which a plain size hint, made for a width of its own choosing, misses;
    // measured as if a scroll bar took its share, so that room is never short.
    int width = m_sidebarContent->width();
    if (auto* scroll =
            m_sidebarContent->parentWidget()
                ? qobject_cast<QScrollArea*>(m_sidebarContent->parentWidget()->parentWidget())
                : nullptr)
        width = scroll->viewport()->width() - scroll->verticalScrollBar()->sizeHint().width();
    int contentHeight = m_sidebarContent->sizeHint().height();
    if (sidebar->hasHeightForWidth() && width > 0)
        contentHeight = std::max(contentHeight, sidebar->totalHeightForWidth(width));
    const int sidebarHeight = contentHeight - sidebar->spacing();
    const int below = 2 * mainRowPadding + sidebarHeight + 2 * GlassCard::padding +
                      m_footer->sizeHint().height() + 2;
    const int room =
        std::max(height(), static_cast<int>(leastContentHeight)) - below - m_sidebarShortfall;
    const int padding =
        std::clamp((room - AppIconView::side) / 2, int(leastHeaderPadding), int(headerPadding));
    // The icon's widget carries room for its shadow; the padding around the
    // icon itself is 12 at the sides.
    constexpr QMargins shadow = AppIconView::reach;
    const QMargins margins(12 - shadow.left(), std::max(0, padding - shadow.top()), 12,
                           std::max(0, padding - shadow.bottom()));
    if (m_header->layout()->contentsMargins() != margins)
        m_header->layout()->setContentsMargins(margins);
    // Where even that leaves too little room, the window scrolls rather than
    // the sidebar: its buttons stay in view with every step listed.
    const int needed = below + margins.top() + margins.bottom() + AppIconView::side +
                       AppIconView::reach.top() + AppIconView::reach.bottom();
    m_frame->setMinimumHeight(std::max(int(leastContentHeight), needed));
}

void WizardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_sidebarShortfall = 0;
    fitHeader();
}

QWidget* WizardView::makeSidebar() {
    auto* content = new QWidget;
    m_sidebarContent = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The rows have a widget of their own, so that rows rebuilt later are
    // still read before the button below them.
    auto* rows = new QWidget(content);
    rows->setObjectName(u"sidebarSteps"_s);
    m_stepRows = new QVBoxLayout(rows);
    m_stepRows->setContentsMargins(0, 0, 0, 0);
    m_stepRows->setSpacing(10);
    column->addWidget(rows);
    column->addWidget(new VNDivider(content));
    auto* logs = new VNButton(u"Open Logs Folder"_s, VNSecondaryButtonStyle(), content);
    logs->setObjectName(u"openLogsButton"_s);
    connect(logs, &QPushButton::clicked, this, &WizardView::openLogsFolder);
    column->addWidget(logs, 0, Qt::AlignLeft);
    auto* maintenance = new VNButton(u"Maintenance\u2026"_s, VNSecondaryButtonStyle(), content);
    maintenance->setObjectName(u"maintenanceButton"_s);
    connect(maintenance, &QPushButton::clicked, this, [this] {
        auto* dialog = new MaintenanceDialog(m_model, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    const auto followModel = [this, maintenance] {
        maintenance->setEnabled(MaintenanceDialog::available(m_model));
    };
    connect(&m_model, &InstallerModel::changed, maintenance, followModel);
    followModel();
    column->addWidget(maintenance, 0, Qt::AlignLeft);
    // Below both buttons: however long the message, it pushes neither away.
    m_logsProblem = makeLabel(QString(), VNTextStyle::caption, VNTheme::secondary(),
                              u"logsProblem"_s, content, true);
    m_logsProblem->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    m_logsProblem->hide();
    column->addWidget(m_logsProblem);
    column->addStretch(1);

    // With every step listed, the sidebar at the window's minimum height
    // scrolls rather than push the window beyond it.
    QScrollArea* scroll = scrollingInCard(content);
    scroll->setObjectName(u"sidebarScroll"_s);
    // Should the rows still scroll once laid out, the header gives up that
    // much more of its padding.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (max > 0) {
            m_sidebarShortfall += max;
            fitHeader();
        }
    });
    auto* card = new GlassCard(scroll, std::nullopt, this);
    card->setObjectName(u"sidebarCard"_s);
    card->setMinimumWidth(240);
    card->setMaximumWidth(260);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return card;
}

QWidget* WizardView::makeContent() {
    m_pages = new PageStack;
    m_pages->setObjectName(u"pages"_s);
    m_welcome = new WelcomePage(m_model, m_pages);
    m_welcome->setObjectName(u"welcomePage"_s);
    m_locations = new LocationsPage(m_model, m_pages);
    m_locations->setObjectName(u"locationsPage"_s);
    connect(m_locations, &LocationsPage::folderChosen, this, &WizardView::folderChosen);
    m_review = new ReviewPage(m_model, m_pages);
    m_review->setObjectName(u"reviewPage"_s);
    m_progress = new ProgressPage(m_model, m_pages);
    m_progress->setObjectName(u"progressPage"_s);
    m_done = new DonePage(m_model, m_pages);
    m_done->setObjectName(u"donePage"_s);
    for (WizardPage* page :
         std::initializer_list<WizardPage*>{m_welcome, m_locations, m_review, m_progress, m_done}) {
        followLayoutOrder(page->layout());
        m_pages->addWidget(page);
    }

    // A page taller than the card (a small window, large fonts) scrolls
    // instead of pushing the window beyond its minimum size.
    QScrollArea* scroll = scrollingInCard(m_pages);
    scroll->setObjectName(u"pageScroll"_s);

    // The card's padding lives inside the scrolling area, so that the shadows
    // of the cards on a page have room and are not cut at the area's edge.
    // Below the last card there is room for all of its shadow, which falls
    // 10 down and so reaches 30 beyond the card: cut at 14 it would end in a
    // hard edge. At the sides the shadow has faded out by the padding.
    m_pages->setContentsMargins(GlassCard::padding, GlassCard::padding, GlassCard::padding,
                                std::max(GlassCard::padding, CardShadow::reach().bottom()));
    auto* card = new GlassCard(scroll, std::nullopt, this);
    card->setPadding(0);
    card->setObjectName(u"contentCard"_s);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return card;
}

QWidget* WizardView::makeFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(u"footer"_s);
    m_footer = footer;
    auto* row = new QHBoxLayout(footer);
    // The buttons' focus-ring margin is part of the padding. At the sides the
    // buttons line up with the cards' edges above them.
    constexpr int side = mainRowPadding - VNButton::focusMargin;
    constexpr int padding = 12 - VNButton::focusMargin;
    row->setContentsMargins(side, padding, side, padding);

    m_back = new VNButton(u"Back"_s, VNSecondaryButtonStyle(), footer);
    m_back->setObjectName(u"backButton"_s);
    m_forward = new VNButton(u"Next"_s, VNPrimaryButtonStyle(), footer);
    m_forward->setObjectName(u"forwardButton"_s);
    m_close = new VNButton(u"Close"_s, VNPrimaryButtonStyle(), footer);
    m_close->setObjectName(u"closeButton"_s);
    // The footer's main action is the default button of the window: Return
    // presses it where no control of the page takes the key.
    for (QPushButton* main : {m_forward, m_close}) {
        main->setAutoDefault(false);
        main->setDefault(true);
    }
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_forward);
    row->addWidget(m_close);

    connect(m_back, &QPushButton::clicked, &m_model, &InstallerModel::back);
    connect(m_forward, &QPushButton::clicked, this, &WizardView::forwardPressed);
    connect(m_close, &QPushButton::clicked, this, &WizardView::closeRequested);
    return footer;
}

void WizardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VNTheme::bgGradient(QRectF(rect())));
}

void WizardView::keyPressEvent(QKeyEvent* event) {
    // As the window's close box: during an install it asks first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    // What reaches the window is a key no control took: a button presses
    // itself on Return, a check box takes only Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPushButton* main = activeForward();
        if (main->isVisible() && main->isEnabled())
            main->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WizardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The keyboard starts on the footer's main action, with its focus ring shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
    restoreFocus(nullptr);
}

QPushButton* WizardView::activeForward() const {
    return m_model.currentStep() == Step::done ? m_close : m_forward;
}

QWidget* WizardView::firstControl(QWidget* page) const {
    for (QWidget* each = page->nextInFocusChain(); each && each != page;
         each = each->nextInFocusChain()) {
        if (page->isAncestorOf(each) && (each->focusPolicy() & Qt::TabFocus) &&
            each->isVisibleTo(page))
            return each;
    }
    return nullptr;
}

void WizardView::restoreFocus(QWidget* previous) {
    QWidget* page = m_pages->currentWidget();
    const bool parked = previous && (previous == this || qobject_cast<WizardPage*>(previous));
    if (previous && !parked && previous->isEnabled() && previous->isVisibleTo(this))
        return;
    QPushButton* main = activeForward();
    QWidget* target = nullptr;
    if (main->isEnabled() && main->isVisibleTo(this))
        target = main;
    else if (QWidget* first = firstControl(page); first && first->isEnabled())
        target = first;
    else
        target = page; // nothing to press now: wait on the page, out of harm's way
    if (focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
}

void WizardView::openLogsFolder() {
    m_logsProblem->hide();
    const QPointer<WizardView> self(this);
    revealInFileManager(
        LoggerService::logFilePath(), LoggerService::logFolderPath(), [self](bool shown) {
            if (shown || !self)
                return;
            const QString path = shownPath(LoggerService::logFilePath());
            self->m_logsProblem->setText(
                u"No file manager could show the logs folder. The log file is %1"_s.arg(path));
            self->m_logsProblem->show();
            self->m_model.logLine(
                u"\u26A0\uFE0F Could not show the logs folder: no file manager answered. "
                u"The log file is %1"_s.arg(path));
        });
}

void WizardView::modelChanged(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::currentStep:
        showStep();
        break;
    case Field::isBusy:
        m_headerSpinner->setVisible(m_model.isBusy());
        showFooter();
        break;
    case Field::doInstallXPPython:
    case Field::doInstallPI:
    case Field::doInstallTP:
        showSidebarRows();
        showFooter();
        break;
    case Field::xplanePath:
    case Field::touchPortalPlugins:
    case Field::error:
        showFooter();
        break;
    default:
        break;
    }
    if (m_shownPage) {
        WizardPage* shown = page(*m_shownPage);
        shown->refresh(field);
        if (shown->heading() != m_announcedHeading)
            announceHeadingLater();
    }
}

void WizardView::showStep() {
    m_headerSpinner->setVisible(m_model.isBusy());
    markSidebar();
    showFooter();
    showPage(pageFor(m_model.currentStep()));
}

void WizardView::showSidebarRows() {
    const QList<Step> steps = m_model.sidebarSteps();
    if (steps == m_shownSidebarSteps)
        return;
    m_shownSidebarSteps = steps;
    while (QLayoutItem* item = m_stepRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* owner = m_stepRows->parentWidget();
    for (const Step step : steps) {
        auto* row = new StepLabel(stepTitle(step), owner);
        row->setObjectName(u"sidebarRow_"_s + stepKey(step));
        VNTheme::styleText(row, VNTextStyle::body, VNTheme::secondary());
        m_stepRows->addWidget(row);
    }
    markSidebar();
    fitHeader();
}

void WizardView::markSidebar() {
    const Step current = m_model.currentStep();
    for (const Step step : std::as_const(m_shownSidebarSteps)) {
        if (auto* title =
                static_cast<StepLabel*>(findChild<QLabel*>(u"sidebarRow_"_s + stepKey(step)))) {
            title->setReached(rawValue(step) <= rawValue(current));
            const bool isCurrent = step == current;
            VNTheme::styleText(title, VNTextStyle::body,
                               isCurrent ? VNTheme::primary() : VNTheme::secondary());
            title->setAccessibleDescription(isCurrent ? u"Current step"_s : QString());
        }
    }
}

void WizardView::showFooter() {
    const Step step = m_model.currentStep();
    setEnabledKeepingFocus(m_back, backEnabled(m_model));
    const bool onDone = step == Step::done;
    setVisibleKeepingFocus(m_close, onDone);
    setVisibleKeepingFocus(m_forward, !onDone);
    const QString forwardText = step == Step::review ? u"Install"_s : u"Next"_s;
    if (m_forward->text() != forwardText) {
        m_forward->setText(forwardText);
        m_forward->setAccessibleName(forwardText);
        m_forward->updateGeometry();
    }
    setEnabledKeepingFocus(m_forward, forwardEnabled(m_model));
}

WizardPage* WizardView::page(PageKind kind) const {
    switch (kind) {
    case PageKind::welcome:
        return m_welcome;
    case PageKind::locations:
        return m_locations;
    case PageKind::review:
        return m_review;
    case PageKind::progress:
        return m_progress;
    case PageKind::done:
        return m_done;
    }
    return m_welcome;
}

void WizardView::showPage(PageKind kind) {
    // The install steps share one page: moving between them keeps it in place.
    if (m_shownPage == kind)
        return;
    m_shownPage = kind;
    ++m_pageEntries;
    WizardPage* shown = page(kind);
    shown->refreshAll();
    // Only the shown page counts for the card's size.
    for (int i = 0; i < m_pages->count(); ++i) {
        QWidget* each = m_pages->widget(i);
        each->setSizePolicy(each == shown
                                ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    // The focus inside the page that leaves waits on the window; it is put
    // on the new page's control or the forward button once the step is shown.
    if (QWidget* leaving = m_pages->currentWidget(); leaving && leaving != shown) {
        QWidget* focus = focusWidget();
        if (focus && leaving->isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
    m_pages->setCurrentWidget(shown);
    announceHeadingLater();

    // What is installed is read again from the folders chosen now: a folder
    // may have been picked, or changed on disk, since it was last read.
    if (kind == PageKind::review)
        m_model.refreshInstalledStates();

    if (kind == PageKind::progress) {
        // Like an appear action, this runs once the change that brought the
        // page on screen has been fully shown, not in the middle of it.
        const quint64 entry = m_pageEntries;
        QMetaObject::invokeMethod(
            this,
            [this, entry] {
                if (entry == m_pageEntries)
                    m_progress->appeared();
            },
            Qt::QueuedConnection);
    }
}

void WizardView::announceHeadingLater() {
    if (m_headingAnnouncementQueued)
        return;
    m_headingAnnouncementQueued = true;
    // After the focus has moved, so that what it reads on arrival does not cut the heading short.
    QMetaObject::invokeMethod(this, &WizardView::announceHeading, Qt::QueuedConnection);
}

void WizardView::announceHeading() {
    m_headingAnnouncementQueued = false;
    const QString heading = page(m_shownPage.value_or(PageKind::welcome))->heading();
    if (heading == m_announcedHeading)
        return;
    m_announcedHeading = heading;
    if (isVisible())
        m_announcer->announce(heading);
}

void WizardView::folderChosen() {
    if (m_forward->isVisible() && m_forward->isEnabled())
        m_forward->setFocus(Qt::OtherFocusReason);
}

bool WizardView::takeMode(Mode mode) {
    const Step step = m_model.currentStep();
    const bool beforeInstalling =
        step == Step::welcome || step == Step::choosePaths || step == Step::review;
    if (!beforeInstalling || m_model.isInstalling())
        return false;
    m_model.setMode(mode);
    return true;
}

void WizardView::forwardPressed() {
    // A press that was queued before the button was disabled is refused too.
    if (!forwardEnabled(m_model))
        return;
    if (m_model.currentStep() == Step::review)
        install();
    else
        m_model.next();
}

void WizardView::install() {
    m_model.setStageLabel(QString());
    m_model.setError(std::nullopt);
    m_model.setLog({});
    const QList<Step> steps = m_model.installSteps();
    m_model.setCurrentStep(steps.isEmpty() ? Step::done : steps.constFirst());
}
