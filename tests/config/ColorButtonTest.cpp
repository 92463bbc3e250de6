/*
 * Checks that a colour button paints the colour it was given, by rendering the widget and sampling
 * its centre. Colours go in with blue in the high byte and are compared with ordinary red, green,
 * blue colours.
 */
#include "config/Mycomponent.h"

#include "platform/FormControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

namespace zorva {
namespace {

// Pending events are handled first so that the grab shows the current state. The centre is sampled
// to stay clear of the border.
QColor MiddlePixel(ColorButton &button)
{
    QCoreApplication::processEvents();
    const QImage picture = button.grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

TEST(ColorButton, ItsFaceShowsTheColourItHolds)
{
    ColorButton button;
    button.show();
    // Held as the records hold colours: 0x00BBGGRR.
    const struct {
        uint32_t bgr;
        QColor shown;
    } cases[] = {
        {0xFF00AA, QColor(0xAA, 0x00, 0xFF)}, {0xFF0000, QColor(0x00, 0x00, 0xFF)},
        {0x000000, QColor(0, 0, 0)},          {0xFFFFFF, QColor(255, 255, 255)},
        {0x00FF00, QColor(0, 255, 0)},        {0x336699, QColor(0x99, 0x66, 0x33)},
    };
    for (const auto &c : cases) {
        button.SetColor(c.bgr);
        EXPECT_EQ(MiddlePixel(button), c.shown) << std::hex << c.bgr;
    }
    // Also while it is held down.
    button.SetColor(0xFF00AA);
    // A press without a release keeps the button down while it is sampled. Calling setDown(false)
    // then lifts it without a click.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(MiddlePixel(button), QColor(0xAA, 0x00, 0xFF));
    button.setDown(false);
}

} // namespace
} // namespace zorva
