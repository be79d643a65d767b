/*
 * Lists installed components as rows of a title and a value. StatusRowLabel paints its two parts
 * itself, the value whole at the right and the title at the left, shortened with an ellipsis when
 * space runs out, while the label's own text "title: value" is what screen readers read.
 * StatusBlock makes a fixed number of rows, each named by prefix and index, fills them from the
 * model's installed-status rows, and redraws them only when one of four installed-state fields
 * changes.
 */
#include "StatusBlock.h"

#include "Theme.h"
#include "core/InstalledStatus.h"
#include "core/InstallerModel.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int gap = 8; // the least space between the title and the value
} // namespace

StatusRowLabel::StatusRowLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    VNTheme::styleText(this, VNTextStyle::caption, VNTheme::primary());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusRowLabel::showStatus(const QString& title, const QString& value) {
    // An unchanged title and value skip the relayout, unless nothing has been set yet.
    if (title == m_title && value == m_value && !text().isEmpty())
        return;
    m_title = title;
    m_value = value;
    // The label's own text is what a screen reader reads: both parts at once.
    setText(title + u": "_s + value);
    // The size hints depend on the title and value, so the layout must ask for them again.
    updateGeometry();
    update();
}

QSize StatusRowLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_title) + gap + metrics.horizontalAdvance(m_value),
                 metrics.height());
}

// The whole value, the gap and about six average characters of title; with a value of 50, a gap of
// 8 and characters of 7 that is 100 wide. Narrower rows shorten the title, never the value.
QSize StatusRowLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_value) + gap + metrics.averageCharWidth() * 6,
                 metrics.height());
}

void StatusRowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The value is never cut; a title that does not fit ends in an ellipsis.
    const int valueWidth = std::min(metrics.horizontalAdvance(m_value), width());
    const QRect valueRect(width() - valueWidth, 0, valueWidth, height());
    painter.setPen(VNTheme::secondary());
    painter.drawText(valueRect, Qt::AlignRight | Qt::AlignVCenter, m_value);
    const int titleWidth = std::max(0, width() - valueWidth - gap);
    painter.setPen(VNTheme::primary());
    painter.drawText(QRect(0, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, titleWidth));
}

StatusBlock::StatusBlock(const QString& prefix, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The number of rows is fixed by the size of m_rows.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i] = new StatusRowLabel(this);
        m_rows[i]->setObjectName(prefix + QString::number(i));
        column->addWidget(m_rows[i]);
    }
}

void StatusBlock::showModel(const InstallerModel& model) {
    const QList<StatusRow> rows = installedStatusRows(model);
    // Only as many rows as both sides have are filled; extra model rows are dropped and extra
    // labels keep their earlier text.
    const std::size_t count = std::min(m_rows.size(), static_cast<std::size_t>(rows.size()));
    for (std::size_t i = 0; i < count; ++i) {
        const StatusRow& row = rows.at(static_cast<qsizetype>(i));
        m_rows[i]->showStatus(row.title, installedStatusText(row.version));
    }
}

void StatusBlock::refresh(const InstallerModel& model, InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    // Only presence of the plugin and the three installed versions change what the rows show.
    switch (field) {
    case Field::piPresent:
    case Field::installedXPPythonVersion:
    case Field::installedPI_Version:
    case Field::installedTP_Version:
        showModel(model);
        break;
    default:
        break;
    }
}
