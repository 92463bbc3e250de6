/*
 * Checks the arithmetic behind copying a panel into a grid on the map. CopyGridLimits bounds the
 * grid, PlanCopies turns a request into places, names and addresses, and ParseStartNumber reads
 * the number the names count from. Most plan tests start from the same Request and change only the
 * fields they examine, so panel, spacing and free places stay equal between them.
 */
#include "record/CopyPlacement.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace zorva;

namespace {

struct LimitCase {
    const char *what;
    QSize map;
    QRect panel;
    int columns;
    int rows;
};

class CopyGridLimitsTest : public ::testing::TestWithParam<LimitCase> {};

// Limits count the source's own cell, so the farthest copy stands columns - 1 steps to the right.
// In the first case that is 100 + 140 * 11 + 120 = 1760, within a map 2000 wide.
TEST_P(CopyGridLimitsTest, KeepsEveryCopyInsideTheMap)
{
    const LimitCase &c = GetParam();
    const CopyGrid limits = CopyGridLimits(c.map, c.panel);
    EXPECT_EQ(limits.columns, c.columns);
    EXPECT_EQ(limits.rows, c.rows);
    // The farthest copy of the largest grid still lies wholly on the map.
    const int right = c.panel.left() + (c.panel.width() + CopySpacing) * (limits.columns - 1) + c.panel.width();
    const int bottom = c.panel.top() + (c.panel.height() + CopySpacing) * (limits.rows - 1) + c.panel.height();
    // One column means no copy beside the source, and the source itself may overhang: at the right
    // edge 900 + 120 = 1020 on a map 1000 wide. The formula's result there is below one and is
    // raised to 1.
    if (limits.columns > 1) {
        EXPECT_LE(right, c.map.width());
    }
    if (limits.rows > 1) {
        EXPECT_LE(bottom, c.map.height());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyGridLimitsTest,
    ::testing::Values(
        // (2000 - 100) / 140 - 1 = 12 columns; the rows count from the panel's top: (2000 - 50) / 100 - 1.
        LimitCase{"a panel near the top left", {2000, 2000}, {100, 50, 120, 80}, 12, 18},
        // A panel low on the map: by its height alone (2000 - 80) / 100 - 1 = 18 rows would pass the bottom.
        LimitCase{"a panel near the bottom", {2000, 2000}, {100, 1700, 120, 80}, 12, 2},
        LimitCase{"a panel at the right edge", {1000, 1000}, {900, 100, 120, 80}, 1, 8},
        LimitCase{"a panel beyond the bottom edge", {1000, 1000}, {100, 990, 120, 80}, 5, 1},
        LimitCase{"a small map", {100, 100}, {0, 0, 60, 30}, 1, 1},
        LimitCase{"a map three cells wide", {420, 300}, {0, 0, 120, 80}, 2, 2}),
    [](const ::testing::TestParamInfo<LimitCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces have to go.
        QString name = QString::fromUtf8(info.param.what);
        name.remove(QLatin1Char(' '));
        return name.toStdString();
    });

// The panel of 120 by 80 at (100, 50) gives steps of 140 and 100 with the spacing of 20. The 200
// free places keep the device table from limiting a plan unless a test lowers them.
CopyRequest Request(CopyGrid grid)
{
    return {grid, QRect(100, 50, 120, 80), 10, false, QString(), 1, 200};
}

QList<QPoint> Places(const CopyPlan &plan)
{
    QList<QPoint> places;
    for (const CopyPlacement &copy : plan.copies)
        places.append({copy.left, copy.top});
    return places;
}

// A 3 by 2 grid has six cells and gives five copies, the first at 100 + 140 = 240. A single cell
// holds only the source, so its plan is empty.
TEST(PlanCopies, FillsTheGridRowByRowWithoutTheSourceCell)
{
    EXPECT_EQ(Places(PlanCopies(Request({3, 2}))),
              (QList<QPoint>{{240, 50}, {380, 50}, {100, 150}, {240, 150}, {380, 150}}));
    EXPECT_TRUE(PlanCopies(Request({1, 1})).copies.isEmpty());
    EXPECT_EQ(Places(PlanCopies(Request({1, 3}))), (QList<QPoint>{{100, 150}, {100, 250}}));
}

TEST(PlanCopies, StopsWhenTheDeviceTableIsFull)
{
    // Nine cells would give eight copies; the five free places keep the first five in row order.
    CopyRequest request = Request({3, 3});
    request.freePlaces = 5; // 195 devices
    const CopyPlan plan = PlanCopies(request);
    EXPECT_EQ(Places(plan), (QList<QPoint>{{240, 50}, {380, 50}, {100, 150}, {240, 150}, {380, 150}}));
    request.freePlaces = 0;
    EXPECT_TRUE(PlanCopies(request).copies.isEmpty());
}

TEST(PlanCopies, NamesTheCopiesFromTheStartNumber)
{
    struct Case {
        QString text;
        int64_t start;
        QStringList names;
    };
    // Each question mark takes the copy's number, and a text without one is used as it is. Numbers
    // go on past 2147483647 because they are counted in 64 bits.
    const std::vector<Case> cases = {
        {"Czujnik ?", 7, {"Czujnik 7", "Czujnik 8", "Czujnik 9"}},
        {"T?-?", 0, {"T0-0", "T1-1", "T2-2"}},
        {"Pompa", 1, {"Pompa", "Pompa", "Pompa"}},
        {"", 5, {"", "", ""}}, // the copies keep the source's name
        {"K?", -1, {"K-1", "K0", "K1"}},
        {"K?", 2147483647, {"K2147483647", "K2147483648", "K2147483649"}},
    };
    for (const Case &c : cases) {
        CopyRequest request = Request({2, 2});
        request.nameText = c.text;
        request.startNumber = c.start;
        QStringList names;
        for (const CopyPlacement &copy : PlanCopies(request).copies)
            names.append(copy.name);
        EXPECT_EQ(names, c.names) << c.text.toStdString();
    }
}

TEST(PlanCopies, CountsAddressesUpOnlyWhileTheyFitOneByte)
{
    struct Case {
        uint32_t source;
        bool increment;
        CopyGrid grid;
        std::vector<uint32_t> addresses;
        bool fit;
    };
    const std::vector<Case> cases = {
        {10, true, {2, 2}, {11, 12, 13}, true},
        {10, false, {2, 2}, {10, 10, 10}, true},
        {252, true, {2, 2}, {253, 254, 255}, true},
        {253, true, {2, 2}, {254, 255, 256}, false}, // 256 would go out as 0, the broadcast address
        {255, true, {2, 1}, {256}, false},
        {255, false, {2, 1}, {255}, true},
        {0xFFFFFFFFu, true, {2, 1}, {0}, false}, // a record from outside, not wrapped round to a fit
    };
    // A plan whose addresses do not fit still lists its copies; only addressesFit tells the
    // caller. The last case shows why the sum alone is not enough: 0xFFFFFFFF + 1 wraps to 0 in 32
    // bits, yet must be reported as not fitting.
    for (const Case &c : cases) {
        CopyRequest request = Request(c.grid);
        request.sourceAddress = c.source;
        request.incrementAddress = c.increment;
        const CopyPlan plan = PlanCopies(request);
        std::vector<uint32_t> addresses;
        for (const CopyPlacement &copy : plan.copies)
            addresses.push_back(copy.address);
        EXPECT_EQ(addresses, c.addresses) << c.source;
        EXPECT_EQ(plan.addressesFit, c.fit) << c.source;
    }
}

// An empty text means the default of 1, while a text that is only partly a number, or one above
// the 32-bit range, gives no value at all.
TEST(ParseStartNumber, ReadsASigned32BitNumberOrNothing)
{
    EXPECT_EQ(ParseStartNumber(QString()), 1);
    EXPECT_EQ(ParseStartNumber(QStringLiteral("0")), 0);
    EXPECT_EQ(ParseStartNumber(QStringLiteral("007")), 7);
    EXPECT_EQ(ParseStartNumber(QStringLiteral("2147483647")), 2147483647);
    EXPECT_EQ(ParseStartNumber(QStringLiteral("2147483648")), std::nullopt);
    EXPECT_EQ(ParseStartNumber(QStringLiteral("12a")), std::nullopt);
}

} // namespace
