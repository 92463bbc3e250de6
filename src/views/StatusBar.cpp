#include "views/StatusBar.h"

#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "views/ViewWidgets.h"

#include <QLabel>
#include <QPixmap>

#include <array>

namespace zorva {

namespace {

constexpr std::array<int, StatusPanels::PanelCount> PanelWidths = {190, 160, 195, 195, 50};

// Room for the picture at the left of panels 0, 2 and 3.
const QString PictureRoom = QStringLiteral("       ");

QString UserPanelText()
{
    if (CurrentUser < 0 || CurrentUser >= MaxUsers)
        return QStringLiteral("Wylogowany");
    const UserRecord &user = Project.Users[CurrentUser];
    return QStringLiteral("Zalogowany: ") + WideBufferToString(user.FirstName) + QLatin1Char(' ') +
           WideBufferToString(user.LastName);
}

void ShowPicture(QLabel *image, const char *resource)
{
    image->setPixmap(QPixmap(QLatin1String(":/") + QLatin1String(resource)));
}

void UpdatePanel(const ViewWidgets &main, uint32_t panel)
{
    switch (panel) {
    case 0: {
        const bool on = main.TransmissionOn && main.TransmissionOn->load(std::memory_order_acquire);
        ShowPicture(main.ImageTrans, on ? "ID_TRANS_ON" : "ID_TRANS_OFF");
        main.StatusBar->SetPanelText(0, PictureRoom + (on ? QStringLiteral("Transmisja: URUCHOMIONA")
                                                          : QStringLiteral("Transmisja: ZATRZYMANA")));
        break;
    }
    case 1:
        main.StatusBar->SetPanelText(1, IntToStrZeroPad(main.TransPB->Position(), 3) + QLatin1Char('/') +
                                            IntToStrZeroPad(main.TransPB->Maximum(), 3));
        break;
    case 2: {
        const bool on = Project.FileOnlineTrig != 0;
        ShowPicture(main.ImageSaveOnline, on ? "ID_SAVE_ON" : "ID_SAVE_OFF");
        main.StatusBar->SetPanelText(2, PictureRoom + (on ? QStringLiteral("Zapis Online: URUCHOMIONY")
                                                          : QStringLiteral("Zapis Online: ZATRZYMANY")));
        break;
    }
    case 3: {
        const bool on = Project.ftp_active != 0 || Project.html_active != 0;
        main.StatusBar->SetPanelText(3, PictureRoom + (on ? QStringLiteral("Eksport FTP: URUCHOMIONY")
                                                          : QStringLiteral("Eksport FTP: ZATRZYMANY")));
        break;
    }
    case 4:
        main.StatusBar->SetPanelText(4, UserPanelText());
        break;
    default:
        break;
    }
}

} // namespace

StatusPanels::StatusPanels(QWidget *parent)
    : QFrame(parent)
{
    setFixedHeight(BarHeight);
    // The panels' widths were laid out for a small font.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    setFont(small);
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setIndent(2);
        // Opaque: a new text repaints the panel alone, not the bar and the window behind it.
        m_panels[i]->setAutoFillBackground(true);
    }
    m_panels[1]->setText(QStringLiteral("200/200"));
}

void StatusPanels::SetPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < PanelCount)
        m_panels[panel]->setText(text);
}

QString StatusPanels::PanelText(int panel) const
{
    return panel >= 0 && panel < PanelCount ? m_panels[panel]->text() : QString();
}

void StatusPanels::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    int left = 0;
    for (int i = 0; i < PanelCount; ++i) {
        const int width = i == PanelCount - 1 ? std::max(PanelWidths[i], this->width() - left) : PanelWidths[i];
        m_panels[i]->setGeometry(left, 0, width - 1, height());
        m_panels[i]->lower();
        left += width;
    }
}

TransProgressBar::TransProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
    // Opaque: it lies on panel 1, whose text changes with every request; the panel's repaint then
    // leaves the bar alone, and the bar repaints only when its own look changes.
    setAutoFillBackground(true);
    Apply();
}

void TransProgressBar::SetMaximum(uint32_t maximum)
{
    m_maximum = maximum;
    Apply();
}

void TransProgressBar::SetPosition(uint32_t position)
{
    m_position = position;
    Apply();
}

void TransProgressBar::Apply()
{
    // Qt shows a range of 0..0 as a busy bar; an empty range here means nothing to show.
    const int maximum = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(m_maximum, 1), INT32_MAX));
    setRange(0, maximum);
    setValue(static_cast<int>(std::min<uint32_t>(m_position, static_cast<uint32_t>(maximum))));
}

void UpdateStatusBar(uint32_t panel)
{
    if (panel >= StatusPanels::PanelCount)
        return;
    Q_ASSERT(IsMainThread());
    if (ViewWidgets *w = Widgets())
        UpdatePanel(*w, panel);
}

void UpdateMainCaption()
{
    ViewWidgets *w = Widgets();
    if (!w)
        return;
    w->Window->setWindowTitle(QStringLiteral("ZORVA wersja: ") + QString::number(w->VersionMajor) + QLatin1Char('.') +
                              IntToStrZeroPad(w->VersionMinor, 2) + QStringLiteral(".11 - ") +
                              WideBufferToString(Project.ProjectName));
}

} // namespace zorva
