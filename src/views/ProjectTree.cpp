/*
 * Shows the project as a tree of groups, subgroups, devices and values, and keeps the value nodes
 * current. Build makes the nodes afresh from the project and stores their pointers by index, so a
 * new reading finds its node without a search. UpdateValueNode then writes a text or image only
 * where it differs from the one shown. The free functions at the end reach the tree through
 * Widgets() and do nothing without it.
 */
#include "views/ProjectTree.h"

#include "platform/ProgramFonts.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "views/ValueDisplay.h"
#include "views/ViewWidgets.h"

#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace zorva {

// Pointers to items the tree owns, indexed from 0 and null where no node was made. They are valid
// only until the tree is cleared.
struct ProjectTreeView::Nodes {
    QTreeWidgetItem *Group[MaxGroups] = {};
    QTreeWidgetItem *SubGroup[MaxGroups][MaxSubGroups] = {};
    QTreeWidgetItem *Device[MaxDevices] = {};
    QTreeWidgetItem *Value[MaxDevices][MaxValues] = {};
};

namespace {

using Nodes = ProjectTreeView::Nodes;

constexpr int ImageSize = 10;
constexpr int TreeIndent = 19;
constexpr int TreeFontPoints = 8;

QIcon MakeImage(int index)
{
    QPixmap pixmap(ImageSize, ImageSize);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    switch (index) {
    case TreeImageGroup:
        p.setBrush(QColor(0xf0, 0xc0, 0x40));
        // Coordinates ending in .5 centre the one-pixel pen on whole pixels, so antialiasing does
        // not blur the straight edges.
        p.drawRect(QRectF(0.5, 2.5, 9, 7));
        p.drawRect(QRectF(0.5, 0.5, 4, 2));
        break;
    case TreeImageSubGroup:
        p.setBrush(QColor(0xf8, 0xe0, 0x90));
        p.drawRect(QRectF(1.5, 3.5, 7, 5));
        break;
    case TreeImageDevice:
        p.setBrush(QColor(0x50, 0x80, 0xc0));
        p.drawRect(QRectF(0.5, 0.5, 9, 9));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 5, 3));
        break;
    default: {
        static const std::array<QColor, 4> stateColours = {QColor(0x30, 0xb0, 0x30), QColor(0xf0, 0xe0, 0x00),
                                                           QColor(0xe0, 0x20, 0x20), QColor(0x90, 0x40, 0xc0)};
        // The state is the distance from TreeImageValue: TreeImageValue + 2 takes the third
        // colour, red. The remainder keeps the index within the four colours.
        p.setBrush(stateColours[static_cast<size_t>(index - TreeImageValue) % stateColours.size()]);
        p.drawEllipse(QRectF(1.5, 1.5, 7, 7));
        break;
    }
    }
    return QIcon(pixmap);
}

// The icons are drawn once, at the first call, and shared by all nodes; as they are pixmaps, the
// GUI application must exist by then. An index out of range gets the picture of a value in state
// 0.
const QIcon &TreeImageIcon(int index)
{
    static const std::array<QIcon, TreeImageCount> images = [] {
        std::array<QIcon, TreeImageCount> made;
        for (int i = 0; i < TreeImageCount; ++i)
            made[static_cast<size_t>(i)] = MakeImage(i);
        return made;
    }();
    return images[static_cast<size_t>(index >= 0 && index < TreeImageCount ? index : TreeImageValue)];
}

void SetNodeImage(QTreeWidgetItem &item, int image)
{
    // Every write of an item makes the view look at it again: a value redrawn in the state it
    // was in costs nothing.
    const QVariant shown = item.data(0, TreeImageRole);
    // The image number is kept as item data because icons cannot be compared with each other. A
    // new item has none yet; without the validity test it would read as 0 and pass for image 0.
    if (shown.isValid() && shown.toInt() == image)
        return;
    item.setIcon(0, TreeImageIcon(image));
    item.setData(0, TreeImageRole, image);
}

// The prefix is shown when numbering is on, and always for an empty name.
QString NodeText(const QString &prefix, const QString &name)
{
    return Project.NumbersInTreeView || name.isEmpty() ? prefix + name : name;
}

// Record indices count from 0, the shown numbers from 1: group 1, subgroup 2, d = 6 and v = 2 give
// "01:02:007:3 - ".
QString ValuePrefix(const ComponentRecord &c, uint32_t d, uint32_t v)
{
    return IntToStrZeroPad(c.Group, 2) + u':' + IntToStrZeroPad(c.SubGroup, 2) + u':' + IntToStrZeroPad(d + 1, 3) +
           u':' + IntToStrZeroPad(v + 1, 1) + QStringLiteral(" - ");
}

QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &text, int image)
{
    // The constructor attaches the item, as a child or at the top level, and the tree deletes it
    // later.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    SetNodeImage(*item, image);
    return item;
}

void StyleTree(QTreeWidget &tree)
{
    tree.setHeaderHidden(true);
    // Every node is one line of the one font with an image of the one size: a changed node then
    // costs its repaint and no measuring of rows.
    tree.setUniformRowHeights(true);
    tree.setIndentation(TreeIndent);
    tree.setIconSize(QSize(ImageSize, ImageSize));
    tree.setFrameShape(QFrame::NoFrame);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree.setFont(QFont(SansFamily(), TreeFontPoints));
    // The tree has a fixed width: its one column is as wide as its longest text, and the tree
    // scrolls sideways to it, as a tree control does. The column is measured at each build and
    // widened by the value writes that need it (measuring every node at every write would cost
    // the redraw of 1,800 values seconds).
    tree.header()->setStretchLastSection(false);
    tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Group and subgroup numbers count from 1, and 0 means none: group 2 without a subgroup gives
// nodes.Group[1]. The result is null for a device without a valid group, and also where the chosen
// node was not made.
QTreeWidgetItem *DeviceParent(const ComponentRecord &c, const Nodes &nodes)
{
    if (c.Group == 0 || c.Group > MaxGroups)
        return nullptr;
    if (c.SubGroup == 0 || c.SubGroup > MaxSubGroups)
        return nodes.Group[c.Group - 1];
    return nodes.SubGroup[c.Group - 1][c.SubGroup - 1];
}

} // namespace

ProjectTreeView::ProjectTreeView(QWidget *parent)
    : QTreeWidget(parent)
    , m_nodes(std::make_unique<Nodes>())
{
}

// Defined here because destroying the unique_ptr needs the complete Nodes type.
ProjectTreeView::~ProjectTreeView() = default;

void ProjectTreeView::Build()
{
    QTreeWidget *tree = this;
    StyleTree(*tree);
    // Deletes the items, leaving the stored pointers dangling until the table is reset just below;
    // nothing may look up a node in between.
    tree->clear();
    Nodes &nodes = *m_nodes;
    nodes = Nodes{};

    for (uint32_t g = 0; g < MaxGroups; ++g) {
        const GroupRecord &group = Project.Groups[g];
        // An empty group gets no node and its pointer stays null; its subgroups are skipped with
        // it.
        if (group.DeviceCount == 0)
            continue;
        const QString groupPrefix = IntToStrZeroPad(g + 1, 2) + QStringLiteral(":00 - ");
        nodes.Group[g] = AddNode(tree, nullptr, NodeText(groupPrefix, WideBufferToString(group.Name)), TreeImageGroup);
        for (uint32_t s = 0; s < MaxSubGroups; ++s) {
            if (group.SubGroupDeviceCount[s] == 0)
                continue;
            const QString prefix = IntToStrZeroPad(g + 1, 2) + u':' + IntToStrZeroPad(s + 1, 2) + QStringLiteral(" - ");
            nodes.SubGroup[g][s] = AddNode(tree, nodes.Group[g],
                                           NodeText(prefix, WideBufferToString(group.SubGroupName[s])),
                                           TreeImageSubGroup);
        }
    }

    const uint32_t deviceCount = DevicesInUse(Project);
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const ComponentRecord &c = Project.Components[d];
        // A device whose group or subgroup has no node (the counts disagree) goes to the root.
        QTreeWidgetItem *parent = DeviceParent(c, nodes);
        const QString prefix = IntToStrZeroPad(c.Group, 2) + u':' + IntToStrZeroPad(c.SubGroup, 2) + u':' +
                               IntToStrZeroPad(d + 1, 3) + QStringLiteral(" - ");
        nodes.Device[d] = AddNode(tree, parent, NodeText(prefix, WideBufferToString(c.Name)), TreeImageDevice);
        const uint32_t count = ValuesOf(c);
        for (uint32_t v = 0; v < count; ++v) {
            QString text = NodeText(ValuePrefix(c, d, v), WideBufferToString(c.ValueName[v]));
            if (Project.ValuesInProjectTree)
                text += QStringLiteral(":   ") + PlaceholderCaption(c, v);
            nodes.Value[d][v] = AddNode(tree, nodes.Device[d], text, TreeImageValue);
        }
    }
    // Expanding comes before measuring, because the column's width is taken from expanded rows
    // only.
    tree->expandAll();
    tree->resizeColumnToContents(0);
    // Its value nodes show the placeholders in the normal state now.
    ForgetDrawnValues();
}

QTreeWidgetItem *ProjectTreeView::ValueNode(uint32_t device, uint32_t value) const
{
    if (device >= MaxDevices || value >= MaxValues)
        return nullptr;
    return m_nodes->Value[device][value];
}

void ProjectTreeView::UpdateValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state)
{
    Q_ASSERT(IsMainThread());
    QTreeWidgetItem *node = ValueNode(device, value);
    if (!node)
        return;
    const ComponentRecord &c = Project.Components[device];
    if (Project.ValuesInProjectTree) {
        // Put together exactly as in Build, with the reading in the placeholder's place; otherwise
        // the comparison below would find a difference at every write.
        const QString text = NodeText(ValuePrefix(c, device, value), WideBufferToString(c.ValueName[value])) +
                             QStringLiteral(":   ") + fullText;
        if (node->text(0) != text) {
            node->setText(0, text);
            int depth = 0;
            // Counts the ancestors to find the indentation. A value below a group, subgroup and
            // device has depth 3, so a text 120 pixels wide needs 19 * 4 + 10 + 120 + 8 = 214.
            for (const QTreeWidgetItem *up = node->parent(); up; up = up->parent())
                ++depth;
            const int needed =
                indentation() * (depth + 1) + iconSize().width() + fontMetrics().horizontalAdvance(text) + 8;
            // The column only grows here; a shorter text leaves its width alone until the next
            // build measures it again.
            if (needed > columnWidth(0))
                setColumnWidth(0, needed);
        }
    }
    // States above 3 share the last picture. The image follows the state even when the tree shows
    // no readings.
    SetNodeImage(*node, TreeImageValue + static_cast<int>(std::min<uint32_t>(state, 3)));
}

void BuildProjectTree()
{
    ViewWidgets *w = Widgets();
    // Visibility is asked relative to the main window, so the tree is also built while that window
    // itself is not yet on the screen. A tree hidden by its button is skipped.
    if (w && w->ProjectTree && w->ProjectTree->isVisibleTo(w->Window))
        w->ProjectTree->Build();
}

QTreeWidgetItem *ValueNodeOf(uint32_t device, uint32_t value)
{
    ViewWidgets *w = Widgets();
    return w && w->ProjectTree ? w->ProjectTree->ValueNode(device, value) : nullptr;
}

void UpdateTreeValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state)
{
    if (ViewWidgets *w = Widgets(); w && w->ProjectTree)
        w->ProjectTree->UpdateValueNode(device, value, fullText, state);
}

} // namespace zorva
