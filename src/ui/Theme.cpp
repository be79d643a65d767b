/*
 * Turns one colour set into the theme's gradient, accent, palette, fonts and scroll bar style. The
 * set holds the built-in values, with any valid overrides read from colors.json in the bundle's
 * resources. colors() builds it once, on first call, and every colour function reads it from
 * there, so a colour file changed while the program runs is not seen. The other colours are fixed
 * white tints made by white(), or constants.
 */
#include "Theme.h"

#include "platform/AppBundle.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Opacity is a fraction of 1: 0.12 gives an alpha of about 31 out of 255.
QColor white(qreal opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

VNColorSet VNColorSet::builtIn() {
    return VNColorSet{QColor(0x0A, 0x0F, 0x1E), QColor(0x13, 0x24, 0x4A), QColor(0x2E, 0x3F, 0x5C),
                      QColor(0x2F, 0x7B, 0xF6)};
}

VNColorSet VNColorSet::fromFile(const QString& path) {
    // Starts from the built-in set. An unreadable file leaves all four colours as they are, and so
    // does content that is not a JSON object, which gives an empty object.
    VNColorSet set = builtIn();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return set;
    const QJsonObject names = QJsonDocument::fromJson(file.readAll()).object();
    // Overwrites a slot only when the name's value is text that QColor::fromString accepts;
    // anything else keeps the value already there.
    const auto take = [&names](const QString& name, QColor& slot) {
        const QColor color = QColor::fromString(names.value(name).toString());
        if (color.isValid())
            slot = color;
    };
    take(u"VN.Ink"_s, set.ink);
    take(u"VN.Navy"_s, set.navy);
    take(u"VN.Slate"_s, set.slate);
    take(u"VN.Blue"_s, set.blue);
    return set;
}

namespace VNTheme {

const VNColorSet& colors() {
    // A function-local static: the lambda runs once, on the first call, and C++ makes that
    // initialisation safe if two threads reach it together. With no resources path, no file is
    // tried at all.
    static const VNColorSet set = [] {
        const std::optional<QString> resources = AppBundle::current().resourcesPath();
        return resources ? VNColorSet::fromFile(*resources + u"/colors.json"_s)
                         : VNColorSet::builtIn();
    }();
    return set;
}

QLinearGradient bgGradient(const QRectF& area) {
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0.0, colors().ink);
    gradient.setColorAt(0.5, colors().navy);
    gradient.setColorAt(1.0, colors().slate);
    return gradient;
}

QColor accent() {
    return colors().blue;
}

QColor cardStroke() {
    return white(0.08);
}

QColor cardFill() {
    return white(0.06);
}

QColor primary() {
    return white(0.92);
}

QColor secondary() {
    return white(0.62);
}

QColor divider() {
    return white(0.06);
}

QColor failure() {
    return QColor(0xFF, 0x5A, 0x52);
}

QFont font(VNTextStyle style) {
    // Sizes in device-independent pixels, one step larger than the compact
    // macOS text styles so that common Linux UI fonts stay legible.
    QFont font = QGuiApplication::font();
    // Built on the application font so that its family stays the application's; only italic, size
    // and weight are forced.
    font.setItalic(false);
    // The switch has no default: a value outside the enumeration returns the application font at
    // its own size, with only italic cleared.
    switch (style) {
    case VNTextStyle::title3:
        font.setPixelSize(19);
        font.setWeight(QFont::Bold);
        break;
    case VNTextStyle::headline:
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        break;
    case VNTextStyle::subheadline:
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        break;
    case VNTextStyle::body:
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        break;
    case VNTextStyle::caption:
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        break;
    case VNTextStyle::caption2:
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        break;
    case VNTextStyle::windowTitle:
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

QStringList emojiFamilies() {
    return {u"Noto Color Emoji"_s, u"Segoe UI Emoji"_s, u"Apple Color Emoji"_s};
}

bool isEmoji(char32_t character) {
    return (character >= 0x2600 && character <= 0x27BF) ||   // symbols and dingbats
           (character >= 0x2B00 && character <= 0x2BFF) ||   // stars, squares, arrows
           (character >= 0x1F000 && character <= 0x1FAFF) || // pictographs
           character == 0xFE0F || character == 0x200D ||     // presentation, joiner
           character == 0x20E3;                              // keycap
}

QPalette palette() {
    QPalette palette;
    const QColor base(0x16, 0x22, 0x3A);
    // Active and Inactive get the same colours, so the window looks the same whether or not it has
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, colors().navy);
        palette.setColor(group, QPalette::WindowText, primary());
        palette.setColor(group, QPalette::Text, primary());
        palette.setColor(group, QPalette::ButtonText, primary());
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, base.lighter(120));
        palette.setColor(group, QPalette::Button, base.lighter(130));
        palette.setColor(group, QPalette::Highlight, accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, primary());
        palette.setColor(group, QPalette::PlaceholderText, secondary());
        palette.setColor(group, QPalette::Light, white(0.25));
        palette.setColor(group, QPalette::Midlight, white(0.15));
        palette.setColor(group, QPalette::Mid, white(0.12));
        palette.setColor(group, QPalette::Dark, QColor(0, 0, 0, 110));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 160));
        palette.setColor(group, QPalette::Link, accent().lighter(130));
    }
    // The Disabled group sets only these roles; the others keep what a default QPalette holds.
    // Disabled text drops to white at 0.35, and Highlight changes from the accent to a plain tint.
    palette.setColor(QPalette::Disabled, QPalette::Window, colors().navy);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::Text, white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Button, base);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, white(0.25));
    return palette;
}

void styleText(QWidget* widget, VNTextStyle style, const QColor& color) {
    widget->setFont(font(style));
    // Starts from the widget's current palette and changes only the Active and Inactive text
    // roles. The widget keeps the Disabled text colour it already has, so its text still dims when
    // it is disabled.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    palette.setColor(QPalette::Active, QPalette::Text, color);
    palette.setColor(QPalette::Inactive, QPalette::Text, color);
    widget->setPalette(palette);
}

void styleScrollBar(QScrollBar* bar, int endMargin) {
    // The margin rules put endMargin along the bar's length and 2 across it. With endMargin 12, a
    // vertical handle runs from 12 below the top to 12 above the bottom, 2 in from each side. The
    // add-line and sub-line rules set to 0 remove the arrow buttons.
    bar->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 10px; margin: %1px 2px; }"
        u"QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 3px;"
        u" min-height: 24px; }"
        u"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        u"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        u"QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px %1px; }"
        u"QScrollBar::handle:horizontal { background: rgba(255,255,255,70); border-radius: 3px;"
        u" min-width: 24px; }"
        u"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
        u"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"_s
            .arg(endMargin));
}

} // namespace VNTheme
