#pragma once

// The project tree: groups, subgroups, devices and values.

#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <memory>

namespace zorva {

// The tree widget with the nodes of its last build, which it clears at every build.
class ProjectTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProjectTreeView(QWidget *parent = nullptr);
    ~ProjectTreeView() override;

    // Rebuilds the tree from the open project.
    void Build();
    // The node of a device value; null when the last build gave it none.
    QTreeWidgetItem *ValueNode(uint32_t device, uint32_t value) const;
    // The value redraw's write: the value node's text (when values are shown in the tree) and its
    // image for the display state. Main thread.
    void UpdateValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state);

    struct Nodes;

private:
    std::unique_ptr<Nodes> m_nodes;
};

// The main window's tree: rebuilt from the open project while it is visible.
void BuildProjectTree();
// The value redraw's write into the main window's tree. Main thread.
void UpdateTreeValueNode(uint32_t device, uint32_t value, const QString &fullText, uint32_t state);
// The node of a device value in the main window's tree; null when the last build gave it none.
QTreeWidgetItem *ValueNodeOf(uint32_t device, uint32_t value);

// Images of the tree: group, subgroup, device, then a value in each display state.
enum TreeImage : int {
    TreeImageGroup = 0,
    TreeImageSubGroup = 1,
    TreeImageDevice = 2,
    TreeImageValue = 3, // + the value's display state
};
inline constexpr int TreeImageCount = 7;
// Each node keeps the index of its image under this item data role.
inline constexpr int TreeImageRole = Qt::UserRole;

} // namespace zorva
