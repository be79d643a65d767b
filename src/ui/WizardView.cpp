#include "WizardView.h"

#include "Buttons.h"
#include "DonePage.h"
#include "GlassCard.h"
#include "Indicators.h"
#include "LocationsPage.h"
#include "MaintenanceDialog.h"
#include "ProgressPage.h"
#include "ReviewPage.h"
#include "Shapes.h"
#include "StatusTag.h"
#include "Theme.h"
#include "WelcomePage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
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
    scroll->setWidget(content);
    // setWidget() turns background filling on.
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
        setAccessibleName(u"Vantelo"_s);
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

// The circle in front of a sidebar row: accent up to the current step, dim after it.
class StepDot : public QWidget {
public:
    explicit StepDot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(8, 8);
    }

    void setReached(bool reached) {
        if (property("reached").toBool() == reached && property("reached").isValid())
            return;
        setProperty("reached", reached);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(property("reached").toBool() ? VNTheme::accent()
                                                      : QColor(255, 255, 255, 38));
        painter.drawEllipse(QRectF(rect()));
    }
};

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
    setMinimumSize(minimumWidth, minimumHeight);
    setPalette(VNTheme::palette());
    setFont(VNTheme::font(VNTextStyle::body));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeHeader());
    root->addWidget(new VNDivider(this));

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(16, 16, 16, 16);
    mainRow->setSpacing(16);
    mainRow->addWidget(makeSidebar());
    mainRow->addWidget(makeContent(), 1);
    root->addLayout(mainRow, 1);

    root->addWidget(new VNDivider(this));
    root->addWidget(makeFooter());

    connect(&m_model, &InstallerModel::changed, this, &WizardView::modelChanged);
    showSidebarRows();
    showStep();
    setTabOrder(m_back, m_forward);
    setTabOrder(m_forward, m_close);
    resize(900, 660);
}

QWidget* WizardView::tag(const QString& text, QWidget* parent) {
    return new VNStatusTag(text, parent);
}

bool WizardView::forwardEnabled(const InstallerModel& model) {
    if (model.isBusy())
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
    auto* row = new QHBoxLayout(header);
    // The icon's widget carries room for its shadow; the padding around the
    // icon itself is 12 at the sides and 44 above and below.
    constexpr QMargins shadow = AppIconView::reach;
    row->setContentsMargins(12 - shadow.left(), 44 - shadow.top(), 12, 44 - shadow.bottom());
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

QWidget* WizardView::makeSidebar() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_stepRows = new QVBoxLayout;
    m_stepRows->setSpacing(10);
    column->addLayout(m_stepRows);
    column->addWidget(new VNDivider(content));
    auto* logs = new VNButton(u"Open Logs Folder"_s, VNSecondaryButtonStyle(), content);
    logs->setObjectName(u"openLogsButton"_s);
    connect(logs, &QPushButton::clicked, this, [] { LoggerService::shared().revealInFinder(); });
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
    column->addStretch(1);

    // With every step listed, the sidebar at the window's minimum height
    // scrolls rather than push the window beyond it.
    QScrollArea* scroll = scrollingInCard(content);
    scroll->setObjectName(u"sidebarScroll"_s);
    auto* card = new GlassCard(scroll, std::nullopt, this);
    card->setObjectName(u"sidebarCard"_s);
    card->setMinimumWidth(240);
    card->setMaximumWidth(260);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return card;
}

QWidget* WizardView::makeContent() {
    m_pages = new QStackedWidget;
    m_pages->setObjectName(u"pages"_s);
    m_welcome = new WelcomePage(m_model, m_pages);
    m_welcome->setObjectName(u"welcomePage"_s);
    m_locations = new LocationsPage(m_model, m_pages);
    m_locations->setObjectName(u"locationsPage"_s);
    m_review = new ReviewPage(m_model, m_pages);
    m_review->setObjectName(u"reviewPage"_s);
    m_progress = new ProgressPage(m_model, m_pages);
    m_progress->setObjectName(u"progressPage"_s);
    m_done = new DonePage(m_model, m_pages);
    m_done->setObjectName(u"donePage"_s);
    for (WizardPage* page :
         std::initializer_list<WizardPage*>{m_welcome, m_locations, m_review, m_progress, m_done})
        m_pages->addWidget(page);

    // A page taller than the card (a small window, large fonts) scrolls
    // instead of pushing the window beyond its minimum size.
    QScrollArea* scroll = scrollingInCard(m_pages);
    scroll->setObjectName(u"pageScroll"_s);

    // The card's padding lives inside the scrolling area, so that the shadows
    // of the cards on a page have room and are not cut at the area's edge.
    m_pages->setContentsMargins(GlassCard::padding, GlassCard::padding, GlassCard::padding,
                                GlassCard::padding);
    auto* card = new GlassCard(scroll, std::nullopt, this);
    card->setPadding(0);
    card->setObjectName(u"contentCard"_s);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return card;
}

QWidget* WizardView::makeFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(u"footer"_s);
    auto* row = new QHBoxLayout(footer);
    // The buttons' focus-ring margin is part of the padding.
    constexpr int padding = 12 - VNButton::focusMargin;
    row->setContentsMargins(padding, padding, padding, padding);

    m_back = new VNButton(u"Back"_s, VNSecondaryButtonStyle(), footer);
    m_back->setObjectName(u"backButton"_s);
    m_forward = new VNButton(u"Next"_s, VNPrimaryButtonStyle(), footer);
    m_forward->setObjectName(u"forwardButton"_s);
    m_close = new VNButton(u"Close"_s, VNPrimaryButtonStyle(), footer);
    m_close->setObjectName(u"closeButton"_s);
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

void WizardView::modelChanged(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::currentStep:
        showStep();
        return;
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
        showFooter();
        break;
    default:
        break;
    }
    if (m_shownPage)
        page(*m_shownPage)->refresh(field);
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
        auto* row = new QWidget(owner);
        row->setObjectName(u"sidebarRow_"_s + stepKey(step));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        auto* dot = new StepDot(row);
        dot->setObjectName(u"sidebarDot_"_s + stepKey(step));
        layout->addWidget(dot, 0, Qt::AlignVCenter);
        QLabel* title = makeLabel(stepTitle(step), VNTextStyle::body, VNTheme::secondary(),
                                  u"sidebarLabel_"_s + stepKey(step), row, true);
        layout->addWidget(title, 1);
        m_stepRows->addWidget(row);
    }
    markSidebar();
}

void WizardView::markSidebar() {
    const Step current = m_model.currentStep();
    for (const Step step : std::as_const(m_shownSidebarSteps)) {
        const QString key = stepKey(step);
        if (auto* dot = findChild<StepDot*>(u"sidebarDot_"_s + key))
            dot->setReached(rawValue(step) <= rawValue(current));
        if (auto* title = findChild<QLabel*>(u"sidebarLabel_"_s + key)) {
            const bool isCurrent = step == current;
            VNTheme::styleText(title, VNTextStyle::body,
                               isCurrent ? VNTheme::primary() : VNTheme::secondary());
            title->setAccessibleDescription(isCurrent ? u"Current step"_s : QString());
        }
    }
}

void WizardView::showFooter() {
    const Step step = m_model.currentStep();
    m_back->setEnabled(backEnabled(m_model));
    const bool onDone = step == Step::done;
    m_close->setVisible(onDone);
    m_forward->setVisible(!onDone);
    const QString forwardText = step == Step::review ? u"Install"_s : u"Next"_s;
    if (m_forward->text() != forwardText) {
        m_forward->setText(forwardText);
        m_forward->setAccessibleName(forwardText);
        m_forward->updateGeometry();
    }
    m_forward->setEnabled(forwardEnabled(m_model));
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
    m_pages->setCurrentWidget(shown);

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
