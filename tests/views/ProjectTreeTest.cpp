/*
 * Checks the tree of groups, subgroups, devices and values, both as it is built and as single
 * value nodes are redrawn. BuildProjectTree turns the global Project into nodes, and TreeOutline
 * flattens them into lines that can be compared. UpdateTreeValueNode then changes one node, found
 * by device and value index, without a new build. The settings for numbers and values, the devices
 * and the group names must all be in place before the build.
 */
#include "ViewsFixture.h"

#include "views/ProjectTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTreeWidget>

#include <vector>

namespace zorva::test {
namespace {

class ProjectTreeTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // The tree is shown at start ("ShowTree" defaults to on).
        ASSERT_TRUE(Views().ProjectTree->isVisibleTo(Views().Window));
    }
};

struct TreeCase {
    const char *name;
    bool numbers;
    bool values;
    // One line per node, indented by two spaces for each level, with the node's image number in
    // angle brackets: 0 for a group, 1 for a subgroup, 2 for a device and 3 for a value in state
    // 0.
    QStringList outline;
};

class ProjectTreeShapeTest : public ProjectTreeTest, public ::testing::WithParamInterface<TreeCase> {};

// Group 2 named "Kotłownia" with subgroup 3 "Pompy" (device 1) and a device placed directly in the
// group (device 2); device 3 without a group; group 1 named but empty; subgroup 5 of group 2 named
// but empty.
TEST_P(ProjectTreeShapeTest, GroupsSubgroupsAndDevicesNestInNumberOrder)
{
    const TreeCase &c = GetParam();
    Project.NumbersInTreeView = c.numbers;
    Project.ValuesInProjectTree = c.values;
    ComponentRecord noName = GroupedDevice(3, 0, 0, 1);
    // A value with an empty name falls back to its number even when numbers are switched off,
    // which is why NamesOnly still expects "00:00:003:1 - ".
    CopyStringToWideBuffer(noName.ValueName[0], QString());
    UseGroupedDevices({GroupedDevice(1, 2, 3, 2), GroupedDevice(2, 2, 0), noName});
    // Group and subgroup numbers count from 1 but the arrays from 0, so Groups[1] with
    // SubGroupName[2] is group 02, subgroup 03. The two entries named "Pusta" hold no device and
    // must not appear in the outline.
    CopyStringToWideBuffer(Project.Groups[0].Name, QStringLiteral("Pusta"));
    CopyStringToWideBuffer(Project.Groups[1].Name, QStringLiteral("Kotłownia"));
    CopyStringToWideBuffer(Project.Groups[1].SubGroupName[2], QStringLiteral("Pompy"));
    CopyStringToWideBuffer(Project.Groups[1].SubGroupName[4], QStringLiteral("Pusta"));

    BuildProjectTree();

    EXPECT_EQ(TreeOutline(), c.outline);
}

// A number is built as group:subgroup:device:value, with 00 for a level the device does not have.
// Value 2 of device 1 in subgroup 3 of group 2 is 02:03:001:2, and device 2, placed directly in
// the group, is 02:00:002. With values shown, the reading and its unit follow the name after a
// colon.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProjectTreeShapeTest,
    ::testing::Values(
        TreeCase{"NamesOnly", false, false,
                 {"Kotłownia <0>", "  Pompy <1>", "    Urządzenie 1 <2>", "      Wartość 1 <3>", "      Wartość 2 <3>",
                  "  Urządzenie 2 <2>", "    Wartość 1 <3>", "Urządzenie 3 <2>", "  00:00:003:1 -  <3>"}},
        TreeCase{"Numbered", true, false,
                 {"02:00 - Kotłownia <0>", "  02:03 - Pompy <1>", "    02:03:001 - Urządzenie 1 <2>",
                  "      02:03:001:1 - Wartość 1 <3>", "      02:03:001:2 - Wartość 2 <3>",
                  "  02:00:002 - Urządzenie 2 <2>", "    02:00:002:1 - Wartość 1 <3>", "00:00:003 - Urządzenie 3 <2>",
                  "  00:00:003:1 -  <3>"}},
        TreeCase{"NumberedWithValues", true, true,
                 {"02:00 - Kotłownia <0>", "  02:03 - Pompy <1>", "    02:03:001 - Urządzenie 1 <2>",
                  "      02:03:001:1 - Wartość 1:   --- [bar] <3>", "      02:03:001:2 - Wartość 2:   ---,- [bar] <3>",
                  "  02:00:002 - Urządzenie 2 <2>", "    02:00:002:1 - Wartość 1:   --- [bar] <3>",
                  "00:00:003 - Urządzenie 3 <2>", "  00:00:003:1 - :   --- [bar] <3>"}}),
    [](const ::testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.name); });

TEST_F(ProjectTreeTest, ANumberedNameWiderThanTheTreeScrollsSideways)
{
    Project.NumbersInTreeView = 1;
    ComponentRecord d = GroupedDevice(1, 1, 2, 1);
    CopyStringToWideBuffer(d.Name, QStringLiteral("Kocioł parowy nr 3 w hali B"));
    UseGroupedDevices({d});
    BuildProjectTree();
    Views().ProjectTree->show();
    // The scroll range is settled while pending layout events run, so it is read only after them.
    QCoreApplication::processEvents();
    const QScrollBar *bar = Views().ProjectTree->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The column must be wider than the visible area. A column squeezed to the viewport would cut
    // the name and leave nothing to scroll to.
    EXPECT_GT(Views().ProjectTree->columnWidth(0), Views().ProjectTree->viewport()->width());
}

TEST_F(ProjectTreeTest, DevicesWithoutGroupsLieAtTheRoot)
{
    // Group 0 and subgroup 0 mean none, so no group node is made and the devices become top-level
    // nodes in record order.
    UseGroupedDevices({GroupedDevice(1, 0, 0, 2), GroupedDevice(2, 0, 0)});
    BuildProjectTree();
    EXPECT_EQ(TreeOutline(), (QStringList{"Urządzenie 1 <2>", "  Wartość 1 <3>", "  Wartość 2 <3>", "Urządzenie 2 <2>",
                                      "  Wartość 1 <3>"}));
}

TEST_F(ProjectTreeTest, ValueRedrawWritesTextAndImageOfItsNode)
{
    Project.NumbersInTreeView = 1;
    Project.ValuesInProjectTree = 1;
    ComponentRecord d = GroupedDevice(5, 1, 3, 2);
    std::vector<ComponentRecord> devices(4, GroupedDevice(9, 0, 0));
    // The four records in front put the tested device at index 4, so the update has to find its
    // node by device index and not by its place in the tree, where grouped devices come first.
    UseGroupedDevices({devices[0], devices[1], devices[2], devices[3], d});
    BuildProjectTree();

    // Both indexes count from 0, so (4, 1) is the fifth device's second value. The node's image is
    // 3 plus the state: state 2 gives 5 here, and state 3 gives 6 further down.
    UpdateTreeValueNode(4, 1, QStringLiteral("21,50 [bar] [!2]"), 2);
    QTreeWidgetItem *node = ValueNodeOf(4, 1);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(0), QStringLiteral("01:03:005:2 - Wartość 2:   21,50 [bar] [!2]"));
    EXPECT_EQ(node->data(0, TreeImageRole).toInt(), 5);

    // Values not shown in the tree: only the image follows the state.
    Project.ValuesInProjectTree = 0;
    UpdateTreeValueNode(4, 1, QStringLiteral("22,00 [bar] [!c]"), 3);
    EXPECT_EQ(node->text(0), QStringLiteral("01:03:005:2 - Wartość 2:   21,50 [bar] [!2]"));
    EXPECT_EQ(node->data(0, TreeImageRole).toInt(), 6);

    // A value without a node is passed over.
    UpdateTreeValueNode(4, 5, QStringLiteral("1"), 1);
    EXPECT_EQ(ValueNodeOf(4, 5), nullptr);
}

TEST_F(ProjectTreeTest, ARedrawThatChangesNothingTouchesNoNodeAndRowsAreNotMeasured)
{
    Project.ValuesInProjectTree = 1;
    UseGroupedDevices({GroupedDevice(1, 0, 0, 2)});
    BuildProjectTree();
    ProjectTreeView *tree = Views().ProjectTree;
    // One height for every row: a changed node is repainted, no row is measured.
    EXPECT_TRUE(tree->uniformRowHeights());
    int changes = 0;
    // The model's own signal is counted, since each dataChanged makes the view repaint. Readings
    // are redrawn often, so an unchanged one should cost nothing.
    QObject::connect(tree->model(), &QAbstractItemModel::dataChanged, tree, [&changes] { ++changes; });

    // Text and image are separate pieces of data and may each raise a signal, so the test asks for
    // more than zero and not for an exact count.
    UpdateTreeValueNode(0, 1, QStringLiteral("7,5 [bar]"), 0);
    EXPECT_GT(changes, 0) << "the new text";
    changes = 0;
    UpdateTreeValueNode(0, 1, QStringLiteral("7,5 [bar]"), 0);
    EXPECT_EQ(changes, 0) << "the same reading in the same state";
    // A change of state alters the marker in the text as well as the image, which becomes 3 + 1 =
    // 4.
    UpdateTreeValueNode(0, 1, QStringLiteral("7,5 [bar] [!1]"), 1);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(ValueNodeOf(0, 1)->data(0, TreeImageRole).toInt(), 4);
}

} // namespace
} // namespace zorva::test
