#pragma once

// The device panels on the map: one panel per device with its labels, and the registry of every
// run-time control of a device under its generated name (prefix, value digit, device index in
// three digits). The program finds its controls through the registry; the names stay on the
// widgets for everyone else.

#include "platform/FormControls.h"
#include "record/Myproject.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <cstdint>

class QLabel;

namespace zorva {

// A device's panel. Presses, releases and its context menu are signalled (and passed on by the
// map); a move begun by the press handler follows the mouse until the button is released, the
// grabbed point kept inside the map.
class ComponentPanel : public QFrame {
    Q_OBJECT
public:
    explicit ComponentPanel(QWidget *map);

    void BeginSystemMove();
    // One of its handlers (or of its labels, whose events it receives) is running.
    bool IsHandling() const { return m_handlers > 0; }

Q_SIGNALS:
    void Pressed(Qt::MouseButton button);
    void Released(Qt::MouseButton button);
    void MenuRequested(const QPoint &globalPos);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointF m_pressGlobal;
    QPoint m_grabOffset;
    bool m_moving = false;
    int m_handlers = 0;
};

// The controls of one device; null where none exists. Per-value entries are indexed by value
// number - 1.
struct DeviceControls {
    QPointer<ComponentPanel> Panel;
    QPointer<QLabel> DeviceLabel;
    QPointer<QLabel> ValName[MaxValues];
    QPointer<QLabel> ValValue[MaxValues];
    QPointer<QFrame> ShowBox[MaxValues];
    QPointer<QLabel> ShowVal[MaxValues];
    QPointer<QLabel> ShowBoxLabel[MaxValues];
};

// The map: the parent of the device panels. It holds the controls of every device and passes on
// the panels' presses, releases and menus.
class DeviceMap : public QFrame {
    Q_OBJECT
public:
    explicit DeviceMap(QWidget *parent = nullptr);

    DeviceControls Controls[MaxDevices];

Q_SIGNALS:
    void PanelPressed(QWidget *panel, Qt::MouseButton button);
    void PanelReleased(QWidget *panel, Qt::MouseButton button);
    void PanelMenuRequested(QWidget *panel, const QPoint &globalPos);
};

// The controls of a device on the main window's map. Main thread only; a set without controls
// for an index beyond the device table or without a map.
DeviceControls &ControlsOf(uint32_t device);

// "ComponentPanel007"; "ValValue3007" for value number 3 (1..9).
QString DeviceControlName(QStringView prefix, uint32_t device);
QString ValueControlName(QStringView prefix, uint32_t value, uint32_t device);

// Every label of the device controls: named, plain text, no handlers.
QLabel *CreateControlLabel(QWidget *parent, const QString &name);
// A redraw's text; nothing for a missing label or an unchanged text. The value labels reach to
// the edge of their panel or box, where any text is cut off, so a new text needs no new size.
void SetLabelText(QLabel *label, const QString &text);
// Widens a label to the x of its parent's edge; never narrower than its text.
void ReachRightEdge(QLabel *label, int edge);
// A colour of a control's palette; nothing for a missing control or when already so. Labels take
// their text colour (WindowText), panels their background (Window).
void SetPaletteColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour);
inline void SetTextColour(QWidget *widget, const QColor &colour)
{
    SetPaletteColour(widget, QPalette::WindowText, colour);
}
inline void SetBackgroundColour(QWidget *widget, const QColor &colour)
{
    SetPaletteColour(widget, QPalette::Window, colour);
}
// Destroys a control. A panel whose handler is running (a menu command that rebuilds the panels)
// is taken out of the window at once and freed from the event loop.
void DisposeControl(QWidget *widget);

// The font of the device controls, in the given points.
QFont MapFont(int points, bool bold = false);
// Points of the map labels for the record's FontSize.
int MapFontPoints(uint32_t fontSize);

// create: make the device's controls (the panel at the record's Top and Left); otherwise restyle
// the existing ones in place. Main thread; the caller lays the indicator boxes out afterwards.
void CreateComponentPanel(const ComponentRecord &component, uint32_t device, bool create);
// Creates the panels of devices 0 .. DeviceCount - 1; the caller has destroyed the earlier ones.
void CreateAllComponentPanels();
// Destroys every device panel with its labels (the indicator boxes go with DestroyShowBoxes).
void DestroyComponentPanels();
// Stores each device panel's position on the map into its device record.
void SavePanelPositions();
// Stores one panel's position into the record of the device its name ends with.
void StorePanelPosition(const QWidget &panel);

// The integer written in the last n characters of the name (the whole name when shorter); -1 when
// they are not one.
int32_t NameSuffixToInt(const QString &name, uint8_t n);

} // namespace zorva
