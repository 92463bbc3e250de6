#include "views/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace zorva::test {
namespace {

QImage Picture(QWidget &widget)
{
    QCoreApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A status panel in a bar of its own, beside the label it draws as (the panels were such
// labels).
class StatusPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bar = std::make_unique<StatusPanels>(nullptr);
        m_bar->resize(700, StatusPanels::BarHeight);
        m_panel = m_bar->findChild<StatusPanel *>();
        ASSERT_NE(m_panel, nullptr);
        m_label = new QLabel(m_bar.get());
        m_label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setIndent(2);
        m_label->setAutoFillBackground(true);
        m_bar->show();
        QCoreApplication::processEvents();
        // Side by side, the label beyond the panel.
        m_panel->setGeometry(0, 0, 159, StatusPanels::BarHeight);
        m_label->setGeometry(200, 0, 159, StatusPanels::BarHeight);
        QCoreApplication::processEvents();
    }

    // The window's own pixels where the panel lies, as they were painted there.
    QImage Shown() const
    {
        QCoreApplication::processEvents();
        QWindow *window = m_bar->windowHandle();
        if (!window)
            return {};
        const QRect at(m_panel->mapTo(m_bar.get(), QPoint(0, 0)), m_panel->size());
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<StatusPanels> m_bar;
    StatusPanel *m_panel = nullptr;
    QLabel *m_label = nullptr;
};

TEST_F(StatusPanelTest, DrawsItsTextAsALabelDoes)
{
    const char *const texts[] = {"000/000", "101/200", "1234/1234", "       Transmisja: URUCHOMIONA",
                                 "Zalogowany: Łukasz Żółć", "",
                                 // wider than the panel: cut at its frame
                                 "       Zapis Online: URUCHOMIONY, Eksport FTP: URUCHOMIONY"};
    for (const QSize size : {QSize(159, StatusPanels::BarHeight), QSize(49, StatusPanels::BarHeight)}) {
        m_panel->setGeometry(QRect(QPoint(0, 0), size));
        m_label->setGeometry(QRect(QPoint(200, 0), size));
        for (const char *text : texts) {
            m_panel->SetText(QString::fromUtf8(text));
            m_label->setText(QString::fromUtf8(text));
            EXPECT_EQ(Picture(*m_panel), Picture(*m_label)) << text << " in " << size.width();
        }
    }
}

// Only the strip of the text is repainted: what the window shows afterwards is the panel as a
// whole repaint draws it, with nothing left of a longer or a shorter text before it.
TEST_F(StatusPanelTest, ANewTextLeavesNothingOfTheOldOne)
{
    ASSERT_FALSE(Shown().isNull()) << "the platform shows no window's pixels";
    const char *const texts[] = {"1234/1234", "005/200", "006/200", "999/999", "0/0", "", "101/200"};
    for (const char *text : texts) {
        m_panel->SetText(QString::fromUtf8(text));
        EXPECT_EQ(Shown(), Picture(*m_panel)) << text;
    }
    EXPECT_EQ(m_panel->Text(), QStringLiteral("101/200"));
}

// The bar moves on only when its look changes: the window shows, at every position, what a
// QProgressBar set to each of the same positions shows there, through a change of size and of
// range.
TEST(TransProgressBarTest, ShowsWhatAProgressBarShowsAtEveryPosition)
{
    QWidget window;
    auto *ours = new TransProgressBar(&window);
    auto *plain = new QProgressBar(&window);
    plain->setTextVisible(false);
    plain->setAutoFillBackground(true);
    window.resize(700, 60);
    window.show();
    const auto shown = [&window](QWidget *bar) {
        QCoreApplication::processEvents();
        const QRect at(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        return window.windowHandle()
            ->screen()
            ->grabWindow(window.windowHandle()->winId(), at.x(), at.y(), at.width(), at.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };

    struct Case {
        int width;
        uint32_t maximum;
        uint32_t step;
    };
    for (const Case &c : {Case{105, 200, 1}, Case{105, 7, 1}, Case{300, 5000, 37}, Case{60, 200, 3}}) {
        ours->setGeometry(0, 0, c.width, 14);
        plain->setGeometry(0, 30, c.width, 14);
        ours->SetMaximum(c.maximum);
        plain->setRange(0, static_cast<int>(c.maximum));
        for (uint32_t position = 0; position <= c.maximum + c.step; position += c.step) {
            ours->SetPosition(position);
            plain->setValue(static_cast<int>(std::min(position, c.maximum)));
            ASSERT_EQ(shown(ours), shown(plain)) << position << " of " << c.maximum << " in " << c.width;
        }
    }
    EXPECT_EQ(ours->value(), 200);
    EXPECT_EQ(ours->Position(), 201u);
}

} // namespace
} // namespace zorva::test
