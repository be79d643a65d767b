#pragma once

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>
#include <QString>

class QScrollBar;

// The named colours the bundle ships in resources/colors.json.
struct VNColorSet {
    QColor ink;   // "VN.Ink": the top-leading gradient stop
    QColor navy;  // "VN.Navy": the middle stop
    QColor slate; // "VN.Slate": the bottom-trailing stop
    QColor blue;  // "VN.Blue": the accent

    // The values used when the bundle has no colour file, or a name is
    // missing from it or is not a colour.
    static VNColorSet builtIn();
    // Reads colors.json; any name it lacks keeps its built-in value.
    static VNColorSet fromFile(const QString& path);
};

// The text styles the pages name. One mapping to concrete fonts, in VNTheme::font().
enum class VNTextStyle {
    title3,
    headline,
    subheadline,
    body,
    caption,
    caption2,
    windowTitle, // the header's product title: 18, semibold
};

// The shared look of every page. Colours are read once, on first use, from
// the running program's bundle.
namespace VNTheme {

const VNColorSet& colors();

// Ink, Navy, Slate evenly spaced, from the top-leading to the bottom-trailing corner.
QLinearGradient bgGradient(const QRectF& area);
QColor accent();
QColor cardStroke(); // white at 0.08
QColor cardFill();   // white at 0.06

// The foreground colours of text on the dark background.
QColor primary();
QColor secondary();
// Thin separator lines: white at 0.06.
QColor divider();
// Failure messages.
QColor failure();

QFont font(VNTextStyle style);

// The colour emoji fonts the theme asks for, the first one a system has
// being used: a text font may have monochrome shapes of its own for a few of
// the marks the log uses (⚠), which would then look unlike the others.
QStringList emojiFamilies();
// Whether the character is drawn from the emoji fonts: the pictographs and
// the modifiers and joiners that belong to them.
bool isEmoji(char32_t character);

// A dark palette whose highlight is the accent, so standard controls (check
// boxes, selections, focus) match the theme.
QPalette palette();

// Applies a text style and colour to a label-like widget.
void styleText(class QWidget* widget, VNTextStyle style, const QColor& color);

// A thin scroll bar: a faint rounded handle on a transparent track,
// kept endMargin away from both ends so that it stays clear of a rounded
// corner of the area it scrolls.
void styleScrollBar(QScrollBar* bar, int endMargin = 2);

} // namespace VNTheme
