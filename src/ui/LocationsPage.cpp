/*
 * Builds the Locations page: a title row with a busy spinner and Rescan, then one glass card for
 * the X-Plane folder and one for the Touch Portal plugins folder. Each card holds the path, an
 * example shown while the folder is unset, an optional note, a Detected tag and Browse. The
 * widgets only mirror the model: refreshAll redraws everything, refresh redraws what one changed
 * field affects, and user actions go back to the model as pick or detect calls. Browse watches the
 * model's change signal during the pick, so folderChosen is emitted only when that folder's field
 * changed.
 */
#include "LocationsPage.h"

#include "Buttons.h"
#include "GlassCard.h"
#include "Indicators.h"
#include "StatusTag.h"
#include "WizardView.h"
#include "core/FileOps.h"
#include "platform/FolderExamples.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A folder's path over as many lines as it needs: lines break after path
// separators and at spaces. The whole path stays selectable for copying; only
// a path beyond a generous length is shortened, in the middle, and then its
// tooltip still holds all of it.
class PathLabel : public QLabel {
public:
    // Paths up to 600 characters are shown whole; longer ones keep 300 from each end.
    static constexpr qsizetype longestShown = 600;

    explicit PathLabel(QWidget* parent)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // The Ignored horizontal policy lets the layout make the label narrower than its unbroken
        // text, so word wrap can take effect.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setCursor(Qt::IBeamCursor);
    }

    static QString shown(const QString& path) {
        if (path.size() <= longestShown)
            return path;
        const qsizetype half = longestShown / 2;
        // For example, a 700-character path becomes its first 300 characters, an ellipsis and its
        // last 300, 601 in all.
        return path.left(half) + u"\u2026"_s + path.right(half);
    }

    // Keeps QLabel's height but gives only 60 as the minimum width, so a long path cannot force
    // the card wider.
    QSize minimumSizeHint() const override { return QSize(60, QLabel::minimumSizeHint().height()); }
};

} // namespace

LocationsPage::LocationsPage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent)
    , m_spinner(new VNSpinner(this))
    , m_rescan(new VNButton(u"Rescan"_s, VNSecondaryButtonStyle(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    QLabel* title = makeLabel(u"Locations"_s, VNTextStyle::headline, VNTheme::primary(),
                              u"locationsTitle"_s, this);
    setHeading(title);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_spinner->setObjectName(u"locationsSpinner"_s);
    titleRow->addWidget(m_spinner);
    m_rescan->setObjectName(u"rescanButton"_s);
    connect(m_rescan, &QPushButton::clicked, this, &LocationsPage::rescan);
    titleRow->addWidget(m_rescan);
    column->addLayout(titleRow);

    // The key prefixes every object name inside the card, for example "xplanePath" or
    // "tpBrowseButton".
    m_xplane =
        makeFolderCard(u"xplane"_s, u"X\u2011Plane"_s, u"Example: "_s + xplaneFolderExample());
    m_touchPortal = makeFolderCard(u"tp"_s, u"Touch Portal \u2013 Plugins folder"_s,
                                   u"Example: "_s + touchPortalPluginsExample());
    // browse(true) asks for the X-Plane folder, browse(false) for the Touch Portal plugins folder.
    connect(m_xplane.browse, &QPushButton::clicked, this, [this] { browse(true); });
    connect(m_touchPortal.browse, &QPushButton::clicked, this, [this] { browse(false); });
    column->addWidget(m_xplane.card);
    column->addWidget(m_touchPortal.card);
    column->addStretch(1);

    // Puts the page in step with the model before any change arrives through refresh.
    refreshAll();
}

// The content widget is created without a parent and handed to the GlassCard built last. The
// labels and buttons kept in the returned FolderCard are children of that content widget.
LocationsPage::FolderCard LocationsPage::makeFolderCard(const QString& key, const QString& title,
                                                        const QString& example) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);

    FolderCard card;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(u"Folder"_s, VNTextStyle::subheadline, VNTheme::primary(),
                               key + u"FolderLabel"_s, content));
    card.title = title;
    card.path = new PathLabel(content);
    card.path->setObjectName(key + u"Path"_s);
    VNTheme::styleText(card.path, VNTextStyle::caption, VNTheme::secondary());
    texts->addWidget(card.path);
    // Wraps in a narrow window rather than widen the card beyond it.
    card.example = makeLabel(example, VNTextStyle::caption2, VNTheme::secondary(),
                             key + u"Example"_s, content, true);
    QFont italic = card.example->font();
    italic.setItalic(true);
    card.example->setFont(italic);
    texts->addWidget(card.example);
    // What the folder turned out to be (X-Plane's version, a doubt about it).
    card.note = makeLabel(QString(), VNTextStyle::caption, VNTheme::primary(), key + u"Note"_s,
                          content, true);
    // Stays hidden until showXPlaneNote has lines for it; only X-Plane's note is ever filled, so
    // Touch Portal's stays hidden.
    card.note->hide();
    texts->addWidget(card.note);
    row->addLayout(texts, 1);

    card.tag = WizardView::tag(u"Detected"_s, content);
    card.tag->setObjectName(key + u"DetectedTag"_s);
    card.tag->setAccessibleName(title + u": Detected"_s);
    row->addWidget(card.tag);
    card.browse = new VNButton(u"Browse\u2026"_s, VNPrimaryButtonStyle(), content);
    card.browse->setObjectName(key + u"BrowseButton"_s);
    card.browse->setAccessibleName(u"Browse\u2026 %1"_s.arg(title));
    row->addWidget(card.browse);

    card.card = new GlassCard(content, title, this);
    card.card->setObjectName(key + u"Card"_s);
    return card;
}

void LocationsPage::show(const FolderCard& card, const std::optional<QString>& path,
                         bool detected) {
    // An unset folder reads "Not set". shownPath runs before shortening, so the 600-character test
    // applies to the text that would appear.
    const QString text = path ? shownPath(*path) : u"Not set"_s;
    const QString shown = PathLabel::shown(text);
    card.path->setText(shown);
    // Only a shortened path needs a tooltip; screen readers read a tooltip
    // as the description, which would repeat a path shown whole.
    card.path->setToolTip(shown == text ? QString() : text);
    // The accessible name always carries the full text, even when the label shows a shortened
    // path.
    card.path->setAccessibleName(card.title + u": "_s + text);
    // The example shows only while no path is set.
    card.example->setVisible(!path);
    card.tag->setVisible(detected);
}

void LocationsPage::showXPlaneNote() {
    QStringList lines;
    // With no X-Plane folder set, the note is empty and hidden, whatever version or note the model
    // still holds.
    if (m_model.xplanePath()) {
        if (const std::optional<QString>& version = m_model.xplaneVersion())
            lines.append(u"X\u2011Plane "_s + *version);
        if (const std::optional<QString>& note = m_model.xplaneFolderNote())
            lines.append(*note);
    }
    m_xplane.note->setText(lines.join(u'\n'));
    // Screen readers get the lines joined by spaces, while on screen they stand on separate lines.
    m_xplane.note->setAccessibleName(lines.join(u' '));
    m_xplane.note->setVisible(!lines.isEmpty());
}

void LocationsPage::refreshAll() {
    const bool busy = m_model.isBusy();
    m_spinner->setVisible(busy);
    // The spinner is visible exactly while Rescan is disabled.
    setEnabledKeepingFocus(m_rescan, !busy);
    show(m_xplane, m_model.xplanePath(), m_model.xplaneDetected());
    show(m_touchPortal, m_model.touchPortalPlugins(), m_model.tpDetected());
    showXPlaneNote();
}

void LocationsPage::refresh(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::isBusy:
        m_spinner->setVisible(m_model.isBusy());
        setEnabledKeepingFocus(m_rescan, !m_model.isBusy());
        break;
    case Field::xplanePath:
    case Field::xplaneDetected:
        // A changed X-Plane path can show or hide the note, so the note is redrawn together with
        // the card.
        show(m_xplane, m_model.xplanePath(), m_model.xplaneDetected());
        showXPlaneNote();
        break;
    case Field::xplaneFolderNote:
    case Field::xplaneVersion:
        showXPlaneNote();
        break;
    case Field::touchPortalPlugins:
    case Field::tpDetected:
        show(m_touchPortal, m_model.touchPortalPlugins(), m_model.tpDetected());
        break;
    // Fields this page does not display are ignored.
    default:
        break;
    }
}

void LocationsPage::browse(bool xplane) {
    const InstallerModel::Field field =
        xplane ? InstallerModel::Field::xplanePath : InstallerModel::Field::touchPortalPlugins;
    // The lambda sets this only if the model signals a change of this card's field while the pick
    // runs.
    bool chosen = false;
    const QMetaObject::Connection watching = connect(
        &m_model, &InstallerModel::changed, this, [&chosen, field](InstallerModel::Field changed) {
            if (changed == field)
                chosen = true;
        });
    if (xplane)
        m_model.pickXPlane();
    else
        m_model.pickTP();
    // The connection exists only around the pick call, so a change signalled afterwards does not
    // count. It must be gone before return, since the lambda holds a reference to the local
    // chosen.
    disconnect(watching);
    if (chosen)
        Q_EMIT folderChosen();
}

void LocationsPage::rescan() {
    // A press queued before the model turned busy must not start a second detection.
    if (!m_model.isBusy())
        m_model.detect();
}
