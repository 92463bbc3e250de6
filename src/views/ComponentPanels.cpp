/*
 * Builds one panel of labels per device on the map from the project's component records, and
 * carries positions changed by dragging back into those records. CreateComponentPanel makes or
 * reuses a device's set of controls, styles it, lays it out and, for a new set, places and shows
 * it. The sets live in the map's Controls array and are reached through ControlsOf, which other
 * code shares. Mouse events on a panel are passed on as signals of the map; a drag runs from
 * BeginSystemMove, called after a press, to the release of the left button. A panel's object name
 * ends in its three-digit device index, which is how a dropped panel finds its record.
 */
#include "views/ComponentPanels.h"

#include "views/ViewWidgets.h"
#include "platform/ProgramFonts.h"

#include "views/ShowBoxes.h"
#include "views/ValueDisplay.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace zorva {

namespace {


// Truncated towards zero, the product taken in double.
int PartOf(int width, double factor)
{
    // A panel 110 pixels wide gives 49 for a factor of 0.45 (49.5 cut down).
    return static_cast<int>(std::trunc(width * factor));
}

QString DeviceCaption(const ComponentRecord &component)
{
    QString caption = WideBufferToString(component.Name);
    const QString comment = WideBufferToString(component.Comment);
    if (!comment.isEmpty())
        caption += QStringLiteral(" [") + comment + QLatin1Char(']');
    return caption;
}

// Fills an empty set; callers dispose of the old one first, since the pointers are simply
// overwritten. The labels are children of the panel and die with it.
void CreatePanelControls(DeviceControls &controls, uint32_t device)
{
    DeviceMap *map = Widgets()->MapPanel;
    auto *panel = new ComponentPanel(map);
    // The map is the context object, so the connection also ends when the map is destroyed.
    QObject::connect(panel, &ComponentPanel::Pressed, map,
                     [map, panel](Qt::MouseButton button) { Q_EMIT map->PanelPressed(panel, button); });
    QObject::connect(panel, &ComponentPanel::Released, map,
                     [map, panel](Qt::MouseButton button) { Q_EMIT map->PanelReleased(panel, button); });
    QObject::connect(panel, &ComponentPanel::MenuRequested, map,
                     [map, panel](const QPoint &globalPos) { Q_EMIT map->PanelMenuRequested(panel, globalPos); });
    panel->setObjectName(DeviceControlName(u"ComponentPanel", device));
    controls.Panel = panel;
    controls.DeviceLabel = CreateControlLabel(panel, DeviceControlName(u"ComponentLabel", device));
    for (uint32_t v = 0; v < MaxValues; ++v)
        controls.ValName[v] = CreateControlLabel(panel, ValueControlName(u"ValName", v + 1, device));
    for (uint32_t v = 0; v < MaxValues; ++v)
        controls.ValValue[v] = CreateControlLabel(panel, ValueControlName(u"ValValue", v + 1, device));
    CreateShowBoxes(controls, device);
}

// Deleting the panel takes its labels along, so their pointers are only cleared. The show boxes
// stay; they are disposed of separately. A set without a panel passes through unharmed.
void DisposePanel(DeviceControls &controls)
{
    DisposeControl(controls.Panel);
    controls.Panel = nullptr;
    controls.DeviceLabel = nullptr;
    std::fill(std::begin(controls.ValName), std::end(controls.ValName), nullptr);
    std::fill(std::begin(controls.ValValue), std::end(controls.ValValue), nullptr);
}

// Rows follow each other every H + 2 pixels from 12 pixels below the panel's top edge.
void LayOutPanel(DeviceControls &controls, const ComponentRecord &component, uint32_t count)
{
    // The editor's range; a larger index from a damaged file would overflow the width.
    const int w = 60 + 10 * static_cast<int>(std::min<uint32_t>(component.PanelWidth, 54));
    // The row height comes from the first value label, so the labels must already have been sized
    // by StyleLabel. With a height of 18 the pitch is 20 and rows start at 12, 32, 52.
    const int pitch = controls.ValValue[0]->height() + 2;
    const int rows = static_cast<int>(count);
    auto row = [pitch](int n) { return 12 + n * pitch; };
    // Size picks the layout: values alone, name and value side by side under the caption, or each
    // name above its value. With a pitch of 20 and three values the heights are 76, 96 and 156. An
    // unknown size leaves the panel's geometry as it was.
    switch (component.Size) {
    case 0:
        controls.Panel->resize(w, pitch * rows + 16);
        controls.DeviceLabel->setVisible(false);
        controls.DeviceLabel->move(0, 0);
        for (int v = 0; v < MaxValues; ++v) {
            // Overrides the visibility that StylePanel set just before, so the layout has to run
            // after it.
            controls.ValName[v]->setVisible(false);
            controls.ValValue[v]->move(PartOf(w, 0.05), row(v));
        }
        break;
    case 1:
        controls.Panel->resize(w, pitch * (rows + 1) + 16);
        controls.DeviceLabel->setVisible(true);
        controls.DeviceLabel->move(PartOf(w, 0.05), 12);
        for (int v = 0; v < MaxValues; ++v) {
            controls.ValName[v]->move(PartOf(w, 0.08), row(v + 1));
            controls.ValValue[v]->move(PartOf(w, 0.45), row(v + 1));
        }
        break;
    case 2:
        controls.Panel->resize(w, pitch * (2 * rows + 1) + 16);
        controls.DeviceLabel->setVisible(true);
        controls.DeviceLabel->move(PartOf(w, 0.05), 12);
        for (int v = 0; v < MaxValues; ++v) {
            controls.ValName[v]->move(PartOf(w, 0.08), row(2 * v + 1));
            controls.ValValue[v]->move(PartOf(w, 0.16), row(2 * v + 2));
        }
        break;
    default:
        return;
    }
    // Value labels were sized to the placeholder; the extra width leaves room for longer readings,
    // as SetLabelText does not resize.
    for (QLabel *value : controls.ValValue)
        ReachRightEdge(value, w);
}

// Labels size themselves to their text in their font.
void StyleLabel(QLabel *label, const QFont &font, const QString &text, const QColor &colour)
{
    label->setFont(font);
    label->setText(text);
    // The size hint depends on both font and text, so it is read after they are set.
    label->resize(label->sizeHint());
    SetTextColour(label, colour);
}

void StylePanel(DeviceControls &controls, const ComponentRecord &component)
{
    const uint32_t count = ValuesOf(component);
    const QFont font = MapFont(MapFontPoints(component.FontSize), false);
    QFont bold = font;
    bold.setBold(true);

    StyleLabel(controls.DeviceLabel, bold, DeviceCaption(component), BgrColor(component.Description[0]));
    for (uint32_t v = 0; v < MaxValues; ++v) {
        // All labels exist whatever the count; those past it are hidden, so a changed count needs
        // no new controls.
        controls.ValName[v]->setVisible(v < count);
        controls.ValValue[v]->setVisible(v < count);
        StyleLabel(controls.ValName[v], font, WideBufferToString(component.ValueName[v]) + QLatin1Char(':'),
                   BgrColor(component.Description[0]));
        StyleLabel(controls.ValValue[v], font, PlaceholderCaption(component, v),
                   BgrColor(component.ValueSmall[0]));
    }
    LayOutPanel(controls, component, count);
    SetBackgroundColour(controls.Panel, BgrColor(component.Panel[0]));
}

} // namespace

ComponentPanel::ComponentPanel(QWidget *map)
    : QFrame(map)
{
    setFrameShape(QFrame::NoFrame);
    // Without this a child widget paints no background and the map would show through.
    setAutoFillBackground(true);
}

// Keeps the distance from the pressed point to the panel's corner. A panel at (100, 50) pressed at
// map point (110, 60) gives (-10, -10), so a pointer at (130, 65) puts it at (120, 55).
void ComponentPanel::BeginSystemMove()
{
    m_moving = true;
    m_grabOffset = pos() - parentWidget()->mapFromGlobal(m_pressGlobal).toPoint();
}

bool ComponentPanel::event(QEvent *event)
{
    // The one event after which the panel is gone.
    if (event->type() == QEvent::DeferredDelete)
        return QFrame::event(event);
    // A count rather than a flag, because a handler can run a nested event loop that delivers
    // further events to this panel. DisposeControl relies on it to see that a handler is still on
    // the stack.
    ++m_handlers;
    const bool handled = QFrame::event(event);
    --m_handlers;
    return handled;
}

void ComponentPanel::mousePressEvent(QMouseEvent *event)
{
    // Stored before the signal, since a receiver may call BeginSystemMove at once.
    m_pressGlobal = event->globalPosition();
    Q_EMIT Pressed(event->button());
    event->accept();
}

void ComponentPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_moving) {
        event->ignore();
        return;
    }
    const QWidget *map = parentWidget();
    const QPoint grabbed = map->mapFromGlobal(event->globalPosition()).toPoint();
    // The pointer, not the panel, is held inside the map: the panel may hang over an edge, but the
    // grabbed point stays reachable.
    const QPoint inside(std::clamp(grabbed.x(), 0, map->width() - 1), std::clamp(grabbed.y(), 0, map->height() - 1));
    move(inside + m_grabOffset);
}

void ComponentPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is stored before Released goes out, so receivers find the record up to date.
    if (m_moving && event->button() == Qt::LeftButton) {
        m_moving = false;
        StorePanelPosition(*this);
    }
    Q_EMIT Released(event->button());
    event->accept();
}

void ComponentPanel::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT MenuRequested(event->globalPos());
    event->accept();
}

DeviceMap::DeviceMap(QWidget *parent)
    : QFrame(parent)
{
}

DeviceControls &ControlsOf(uint32_t device)
{
    ViewWidgets *w = Widgets();
    if (device < MaxDevices && w && w->MapPanel)
        return w->MapPanel->Controls[device];
    // No device has this index: an empty set, whatever was left in it.
    static DeviceControls none;
    // Cleared on each call, so writes through an earlier reference do not linger. All invalid
    // indexes share this one object.
    none = DeviceControls{};
    return none;
}

QString DeviceControlName(QStringView prefix, uint32_t device)
{
    return prefix.toString() + IntToStrZeroPad(device, 3);
}

// Value 2 of device 7 gives the prefix followed by 2007; the device index stays in the last three
// digits.
QString ValueControlName(QStringView prefix, uint32_t value, uint32_t device)
{
    return prefix.toString() + QString::number(value) + IntToStrZeroPad(device, 3);
}

QLabel *CreateControlLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void SetLabelText(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}

void ReachRightEdge(QLabel *label, int edge)
{
    label->resize(std::max(label->width(), edge - label->x()), label->height());
}

void SetPaletteColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    // Setting a palette triggers a change event and a repaint, so an unchanged colour is skipped.
    if (!widget || widget->palette().color(role) == colour)
        return;
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void DisposeControl(QWidget *widget)
{
    const auto *panel = qobject_cast<const ComponentPanel *>(widget);
    if (panel && panel->IsHandling()) {
        // A panel inside its own handler cannot be deleted yet. It is hidden and detached at once,
        // so a replacement of the same name is the only one left on the map, and freed later by
        // the event loop.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
        return;
    }
    // Freed at once: thousands of deferred deletions cost a second when the views are rebuilt.
    delete widget;
}

QFont MapFont(int points, bool bold)
{
    QFont font(SansFamily());
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

int MapFontPoints(uint32_t fontSize)
{
    // Index 0 gives 8 points and 15 gives 38; larger indexes fall back to 8.
    return fontSize <= 15 ? 8 + 2 * static_cast<int>(fontSize) : 8;
}

void CreateComponentPanel(const ComponentRecord &component, uint32_t device, bool create)
{
    if (!Widgets() || device >= MaxDevices)
        return;
    DeviceControls &controls = ControlsOf(device);
    // Either mode needs one whole set under the device's names: a set that is there is replaced
    // on create, and a missing one is made on update.
    create = create || !controls.Panel;
    if (create) {
        DisposePanel(controls);
        DisposeShowBoxes(controls);
        CreatePanelControls(controls, device);
    }
    StylePanel(controls, component);
    if (create) {
        // Only a new panel is placed from the record; an update leaves it where it stands on the
        // map.
        controls.Panel->move(component.Left, component.Top);
        controls.Panel->show();
    }
    StyleShowBoxes(controls, component);
    // Its labels show the placeholder in the normal colours now.
    ForgetDrawnValues(device);
}

void CreateAllComponentPanels()
{
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d)
        CreateComponentPanel(Project.Components[d], d, true);
}

void DestroyComponentPanels()
{
    // Runs over every possible device, not just those in use, as the project may have shrunk since
    // the panels were made.
    for (uint32_t d = 0; d < MaxDevices; ++d)
        DisposePanel(ControlsOf(d));
}

void SavePanelPositions()
{
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        // A device without a panel keeps its stored position.
        if (const ComponentPanel *panel = ControlsOf(d).Panel) {
            Project.Components[d].Top = panel->y();
            Project.Components[d].Left = panel->x();
        }
    }
}

void StorePanelPosition(const QWidget &panel)
{
    // A name without a number yields -1, which the mask turns into 255 before the range test.
    const auto device = static_cast<uint32_t>(NameSuffixToInt(panel.objectName(), 3) & 0xff);
    if (device >= DevicesInUse(Project))
        return;
    Project.Components[device].Top = panel.y();
    Project.Components[device].Left = panel.x();
}

int32_t NameSuffixToInt(const QString &name, uint8_t n)
{
    // For "ComponentPanel012" and n = 3 the result is 12; a suffix that is no decimal number gives
    // -1.
    bool ok = false;
    const int32_t number = name.right(n).toInt(&ok, 10);
    return ok ? number : -1;
}

} // namespace zorva
