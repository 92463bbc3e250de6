/*
 * Paints the toolbar-style symbols in code and hands each back as an icon, so no image files are
 * needed. GlyphIcon makes a transparent pixmap, Draw picks the one routine for the requested
 * symbol, and that routine paints with fixed coordinates. The painter is new for each icon, so a
 * routine sets the pen and brush it needs and leaves them changed. Within a routine order matters:
 * later shapes cover earlier ones, and a pen or brush stays in force until it is replaced.
 */
#include "project/MainGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace zorva {

namespace {

// Drawn on a 64 x 64 grid in the colours of the program's palette.
constexpr int Grid = 64;
const QColor Ink(0x24, 0x4f, 0x5a);
const QColor Teal(0x2a, 0x9d, 0x8f);
const QColor Light(0xe9, 0xf5, 0xf3);
const QColor Accent(0xe7, 0x6f, 0x51);
const QColor Amber(0xf4, 0xa2, 0x61);

// Widths are in grid units, which equal pixels because the painter is never scaled. A stroke is
// centred on its path: at width 4 it reaches 2 units beyond the coordinates, so shapes keep that
// margin from the edge.
QPen Line(const QColor &colour, qreal width = 4)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawMap(QPainter &p)
{
    const QPolygonF sheet({{6, 14}, {22, 8}, {42, 14}, {58, 8}, {58, 50}, {42, 56}, {22, 50}, {6, 56}});
    p.setPen(Line(Ink));
    p.setBrush(Light);
    p.drawPolygon(sheet);
    p.drawLine(QPointF(22, 8), QPointF(22, 50));
    p.drawLine(QPointF(42, 14), QPointF(42, 56));
    QPainterPath pin;
    // The pin starts and ends at its tip (32, 44), so the outline closes without closeSubpath.
    pin.moveTo(32, 44);
    pin.cubicTo(22, 30, 24, 18, 32, 18);
    pin.cubicTo(40, 18, 42, 30, 32, 44);
    p.setPen(Line(Accent.darker(130), 2));
    p.setBrush(Accent);
    p.drawPath(pin);
    p.setBrush(Light);
    p.drawEllipse(QPointF(32, 26), 3.5, 3.5);
}

void DrawShow(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Light);
    p.drawRoundedRect(QRectF(6, 10, 52, 44), 6, 6);
    p.setPen(Line(Teal, 5));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this runs
    // from 30 to 150 degrees, over the top.
    p.drawArc(QRectF(14, 18, 36, 36), 30 * 16, 120 * 16);
    p.setPen(Line(Accent, 4));
    p.drawLine(QPointF(32, 38), QPointF(42, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(32, 38), 4, 4);
    p.drawRect(QRectF(18, 44, 28, 4));
}

// The rows count only the body, below a header band from y 12 to 21; the remaining 31 units are
// divided evenly. With 4 rows each is 7.75 high and the lines fall at 28.75, 36.5 and 44.25. The
// shaded time column is a fixed 12 wide, which meets a column line only when there are 4 columns
// (48 / 4).
void DrawGrid(QPainter &p, int columns, int rows, bool timeColumn)
{
    const QRectF frame(6, 10, 52, 44);
    p.setPen(Line(Ink));
    p.setBrush(Light);
    p.drawRoundedRect(frame, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Teal);
    p.drawRect(QRectF(8, 12, 48, 9));
    if (timeColumn)
        p.drawRect(QRectF(8, 21, 12, 31));
    p.setPen(Line(Ink, 2));
    const qreal rowHeight = 31.0 / rows;
    for (int r = 1; r < rows; ++r)
        p.drawLine(QPointF(8, 21 + r * rowHeight), QPointF(56, 21 + r * rowHeight));
    const qreal columnWidth = 48.0 / columns;
    for (int c = 1; c < columns; ++c)
        p.drawLine(QPointF(8 + c * columnWidth, 12), QPointF(8 + c * columnWidth, 52));
}

// The online buffer: a grid of rows in time.
void DrawBuffer(QPainter &p)
{
    DrawGrid(p, 4, 4, true);
    p.setPen(Line(Ink, 3));
    p.setBrush(Amber);
    // The clock is painted after the grid, so that it covers the lower right corner.
    p.drawEllipse(QPointF(46, 44), 12, 12);
    p.drawLine(QPointF(46, 44), QPointF(46, 36));
    p.drawLine(QPointF(46, 44), QPointF(52, 47));
}

void DrawChart(QPainter &p)
{
    p.setPen(Line(Ink));
    p.drawLine(QPointF(10, 8), QPointF(10, 54));
    p.drawLine(QPointF(10, 54), QPointF(58, 54));
    p.setPen(Line(Teal, 4));
    p.drawPolyline(QPolygonF({{12, 44}, {22, 30}, {30, 36}, {40, 18}, {48, 26}, {56, 14}}));
    p.setPen(Line(Accent, 3));
    p.drawPolyline(QPolygonF({{12, 50}, {24, 46}, {34, 48}, {44, 40}, {56, 42}}));
}

void DrawAlarm(QPainter &p)
{
    QPainterPath bell;
    bell.moveTo(14, 46);
    bell.cubicTo(20, 40, 16, 14, 32, 12);
    bell.cubicTo(48, 14, 44, 40, 50, 46);
    bell.closeSubpath();
    p.setPen(Line(Ink));
    p.setBrush(Amber);
    p.drawPath(bell);
    p.drawLine(QPointF(10, 46), QPointF(54, 46));
    p.setBrush(Ink);
    p.drawEllipse(QPointF(32, 52), 5, 5);
    p.drawEllipse(QPointF(32, 9), 2.5, 2.5);
}

void DrawFolder(QPainter &p, bool open)
{
    QPainterPath back;
    back.moveTo(6, 16);
    back.lineTo(24, 16);
    back.lineTo(29, 21);
    back.lineTo(54, 21);
    back.lineTo(54, 52);
    back.lineTo(6, 52);
    back.closeSubpath();
    p.setPen(Line(Ink));
    p.setBrush(Amber);
    p.drawPath(back);
    if (open) {
        // The lighter front goes over the back in both states; the back's upper edge and tab stay
        // visible above it.
        p.setBrush(Amber.lighter(120));
        p.drawPolygon(QPolygonF({{6, 52}, {14, 30}, {60, 30}, {54, 52}}));
        p.setPen(Line(Teal, 4));
        p.drawLine(QPointF(34, 26), QPointF(34, 6));
        p.drawPolyline(QPolygonF({{26, 14}, {34, 6}, {42, 14}}));
    } else {
        p.setBrush(Amber.lighter(120));
        p.drawRect(QRectF(6, 27, 48, 25));
    }
}

void DrawHelp(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Teal);
    p.drawEllipse(QPointF(32, 32), 25, 25);
    QFont font = p.font();
    // A size in pixels keeps the question mark in proportion to the circle whatever the screen's
    // DPI.
    font.setPixelSize(36);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Light);
    p.drawText(QRectF(7, 7, 50, 50), Qt::AlignCenter, QStringLiteral("?"));
}

void DrawLogin(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Teal);
    p.drawEllipse(QPointF(32, 22), 11, 11);
    QPainterPath body;
    body.moveTo(10, 56);
    body.cubicTo(10, 36, 54, 36, 54, 56);
    body.closeSubpath();
    p.drawPath(body);
}

void DrawTree(QPainter &p)
{
    p.setPen(Line(Ink, 3));
    // Connectors come first, so the boxes hide their ends.
    p.drawLine(QPointF(16, 16), QPointF(16, 48));
    p.drawLine(QPointF(16, 32), QPointF(32, 32));
    p.drawLine(QPointF(16, 48), QPointF(32, 48));
    p.setBrush(Teal);
    p.drawRoundedRect(QRectF(8, 8, 18, 14), 3, 3);
    p.setBrush(Light);
    p.drawRoundedRect(QRectF(32, 25, 24, 14), 3, 3);
    p.drawRoundedRect(QRectF(32, 41, 24, 14), 3, 3);
}

void DrawTerminal(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Ink);
    p.drawRoundedRect(QRectF(6, 10, 52, 44), 5, 5);
    p.setPen(Line(Light, 4));
    p.drawPolyline(QPolygonF({{16, 24}, {26, 32}, {16, 40}}));
    p.setPen(Line(Teal, 4));
    p.drawLine(QPointF(30, 42), QPointF(46, 42));
}

void DrawConnect(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Teal);
    p.drawRoundedRect(QRectF(8, 22, 20, 20), 4, 4);
    p.setBrush(Light);
    p.drawRoundedRect(QRectF(36, 22, 20, 20), 4, 4);
    p.drawLine(QPointF(28, 27), QPointF(36, 27));
    p.drawLine(QPointF(28, 37), QPointF(36, 37));
    p.drawLine(QPointF(2, 32), QPointF(8, 32));
    p.drawLine(QPointF(56, 32), QPointF(62, 32));
}

void DrawReport(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Light);
    p.drawPolygon(QPolygonF({{14, 6}, {40, 6}, {52, 18}, {52, 58}, {14, 58}}));
    p.setPen(Line(Teal, 3));
    // Gives three text lines, at y 26, 34 and 42; the next, 50, is past the limit.
    for (int y = 26; y <= 48; y += 8)
        p.drawLine(QPointF(22, y), QPointF(44, y));
}

void DrawSave(QPainter &p)
{
    p.setPen(Line(Ink));
    p.setBrush(Teal);
    p.drawPolygon(QPolygonF({{8, 8}, {48, 8}, {56, 16}, {56, 56}, {8, 56}}));
    p.setBrush(Light);
    p.drawRect(QRectF(18, 8, 24, 14));
    p.drawRect(QRectF(16, 34, 32, 22));
    p.setPen(Line(Ink, 2));
    p.drawLine(QPointF(22, 42), QPointF(42, 42));
    p.drawLine(QPointF(22, 48), QPointF(42, 48));
}

void DrawOptions(QPainter &p)
{
    QPainterPath gear;
    constexpr int Teeth = 8;
    // Even steps are teeth at radius 24, odd steps gaps at radius 18, 22.5 degrees apart. Each
    // adds two points, 0.2 radians either side of its angle. Step 0 gives about (55.5, 27.2) and
    // (55.5, 36.8); step 1 then drops inwards to about (49.7, 35.4), which forms the tooth's
    // flank.
    for (int i = 0; i < Teeth * 2; ++i) {
        const qreal angle = M_PI * i / Teeth;
        const qreal inner = i % 2 == 0 ? 24 : 18;
        const QPointF a(32 + inner * qCos(angle - 0.2), 32 + inner * qSin(angle - 0.2));
        const QPointF b(32 + inner * qCos(angle + 0.2), 32 + inner * qSin(angle + 0.2));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(32, 32), 8, 8);
    // Odd-even filling leaves the inner circle as a transparent hole; both outlines run clockwise,
    // so winding fill would paint it over.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Line(Ink, 3));
    p.setBrush(Teal);
    p.drawPath(gear);
}

void Draw(QPainter &p, Glyph glyph)
{
    // There is no default case: a value without a case paints nothing and its icon stays
    // transparent.
    switch (glyph) {
    case Glyph::Map:
        return DrawMap(p);
    case Glyph::Show:
        return DrawShow(p);
    case Glyph::Table:
        return DrawBuffer(p);
    case Glyph::TableView:
        return DrawGrid(p, 3, 3, false);
    case Glyph::Chart:
        return DrawChart(p);
    case Glyph::Alarm:
        return DrawAlarm(p);
    case Glyph::Folder:
        return DrawFolder(p, false);
    case Glyph::Help:
        return DrawHelp(p);
    case Glyph::Login:
        return DrawLogin(p);
    case Glyph::Tree:
        return DrawTree(p);
    case Glyph::Terminal:
        return DrawTerminal(p);
    case Glyph::Connect:
        return DrawConnect(p);
    case Glyph::Report:
        return DrawReport(p);
    case Glyph::Save:
        return DrawSave(p);
    case Glyph::Open:
        return DrawFolder(p, true);
    case Glyph::Options:
        return DrawOptions(p);
    }
}

} // namespace

// Needs a running QGuiApplication, as any QPixmap does. Each call paints the symbol afresh.
QIcon GlyphIcon(Glyph glyph)
{
    QPixmap pixmap(Grid, Grid);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, glyph);
    // Painting ends before the icon takes its copy of the pixmap, so the copy holds the finished
    // picture.
    painter.end();
    return QIcon(pixmap);
}

} // namespace zorva
