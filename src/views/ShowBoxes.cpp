/*
 * Keeps a frame with two labels for each device value and places the frames as a grid inside one
 * scrolled area. The boxes are created hidden, then filled and shown from the device's record, and
 * finally positioned by the layout pass, which works on whatever boxes exist and skips null
 * entries. Pointers to the widgets live in DeviceControls, so creation, styling, layout and
 * disposal all work on the same arrays. Styling decides visibility by value count alone, while
 * layout also applies ShowEnable, so layout has to follow styling.
 */
#include "views/ShowBoxes.h"

#include "views/ComponentPanels.h"
#include "views/ValueDisplay.h"
#include "views/ViewWidgets.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zorva {

namespace {

constexpr int BoxHeight = 90;
constexpr int BoxGap = 10;
constexpr int CaptionPoints = 10;
constexpr int ValuePoints = 36;

void StyleBoxLabel(QLabel *label, int points, const QString &text)
{
    label->setFont(MapFont(points));
    label->setText(text);
    // Resized last, because the size hint depends on both the font and the text.
    label->resize(label->sizeHint());
}

} // namespace

// Index 0 gives 220 and index 19 gives 600, in steps of 20. Index 13 is tested first because the
// formula would give 480 for it. Larger indexes get 340.
uint32_t GetShowBoxWidth(uint32_t index)
{
    if (index == 13)
        return 180;
    if (index <= 19)
        return 220 + 20 * index;
    return 340;
}

QWidget *ShowBoxArea()
{
    ViewWidgets *w = Widgets();
    if (!w)
        return nullptr;
    QScrollArea *box = w->ValueBox;
    if (!box->widget()) {
        box->setFrameShape(QFrame::NoFrame);
        auto *area = new QWidget;
        area->setObjectName(QStringLiteral("ValueBoxArea"));
        box->setWidget(area);
    }
    return box->widget();
}

void CreateShowBoxes(DeviceControls &controls, uint32_t device)
{
    QWidget *area = ShowBoxArea();
    // A box is made for each possible value, not just those in the record, so a later change of
    // the value count needs only showing and hiding.
    for (uint32_t v = 0; v < MaxValues; ++v) {
        auto *box = new QFrame(area);
        box->setObjectName(ValueControlName(u"ShowBox", v + 1, device));
        // A raised inner and a lowered outer bevel: an etched edge.
        box->setFrameStyle(QFrame::Box | QFrame::Sunken);
        box->hide();
        controls.ShowBox[v] = box;
        controls.ShowVal[v] = CreateControlLabel(box, ValueControlName(u"ShowVal", v + 1, device));
        controls.ShowBoxLabel[v] = CreateControlLabel(box, ValueControlName(u"ShowBoxLabel", v + 1, device));
    }
}

void DisposeShowBoxes(DeviceControls &controls)
{
    for (uint32_t v = 0; v < MaxValues; ++v) {
        // Only the box is disposed of: both labels were created inside it. Their pointers must be
        // cleared too, or they would dangle.
        DisposeControl(controls.ShowBox[v]);
        controls.ShowBox[v] = nullptr;
        controls.ShowVal[v] = nullptr;
        controls.ShowBoxLabel[v] = nullptr;
    }
}

void StyleShowBoxes(DeviceControls &controls, const ComponentRecord &component)
{
    const uint32_t count = ValuesOf(component);
    const QString name = WideBufferToString(component.Name);
    for (uint32_t v = 0; v < MaxValues; ++v) {
        if (!controls.ShowBox[v])
            continue;
        controls.ShowBox[v]->setVisible(v < count);
        StyleBoxLabel(controls.ShowBoxLabel[v], CaptionPoints,
                      name + QStringLiteral(" # ") + WideBufferToString(component.ValueName[v]));
        StyleBoxLabel(controls.ShowVal[v], ValuePoints, PlaceholderCaption(component, v));
        SetTextColour(controls.ShowVal[v], BgrColor(component.ValueBig[0]));
    }
}

void LayoutShowBoxes()
{
    QWidget *area = ShowBoxArea();
    if (!area)
        return;
    const int w = static_cast<int>(GetShowBoxWidth(Project.ValueShowWidth));
    Widgets()->ValueBox->horizontalScrollBar()->setValue(0);
    Widgets()->ValueBox->verticalScrollBar()->setValue(0);

    int right = 0;
    int bottom = 0;
    const uint32_t devices = DevicesInUse(Project);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &component = Project.Components[d];
        DeviceControls &controls = ControlsOf(d);
        const uint32_t count = ValuesOf(component);
        for (uint32_t i = 0; i < count; ++i) {
            QFrame *box = controls.ShowBox[i];
            if (!box)
                continue;
            if (!component.ShowEnable[i]) {
                box->hide();
                continue;
            }
            const ComponentRecord::ShowPlace &place = component.Show[i];
            // ShowC and ShowR count from 1, and 0 means the default place: the value's index as
            // column and the device's index as row. With w = 220, device index 2 and value index 1
            // at defaults land at x = 230 * 1 + 10 = 240, y = 2 * 100 + 10 = 210.
            const int column = static_cast<int>(place.ShowC != 0 ? place.ShowC - 1 : i);
            const int row = static_cast<int>(place.ShowR != 0 ? place.ShowR - 1 : d);
            box->show();
            controls.ShowVal[i]->move(10, 20);
            ReachRightEdge(controls.ShowVal[i], w - box->frameWidth());
            box->setGeometry((w + BoxGap) * column + BoxGap, row * (BoxHeight + BoxGap) + BoxGap, w, BoxHeight);
            controls.ShowBoxLabel[i]->move(10, 8);
            // Only shown boxes extend the area. With none shown it shrinks to the gap, 10 by 10.
            right = std::max(right, box->x() + w);
            bottom = std::max(bottom, box->y() + BoxHeight);
        }
    }
    // The scroll range reaches the margin past the last box.
    area->resize(right + BoxGap, bottom + BoxGap);
}

void DestroyShowBoxes()
{
    for (uint32_t d = 0; d < MaxDevices; ++d)
        DisposeShowBoxes(ControlsOf(d));
}

} // namespace zorva
