#include "views/StatusBar.h"

#include "platform/MainThread.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "views/ViewWidgets.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdlib>

namespace zorva {

namespace {

constexpr std::array<int, StatusPanels::PanelCount> PanelWidths = {190, 160, 195, 195, 50};
constexpr int PanelIndent = 2;
// The line width the painter gives a text it does not wrap.
constexpr qreal UnwrappedWidth = 0x01000000;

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

StatusPanel::StatusPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Opaque: a new text repaints the panel alone, not the bar and the window behind it.
    setAutoFillBackground(true);
}

void StatusPanel::SetText(const QString &text)
{
    if (text == m_text)
        return;
    const QRect strip = TextStrip(m_text).united(TextStrip(text));
    m_text = text;
    update(strip);
}

QRect StatusPanel::TextArea() const
{
    return contentsRect().adjusted(PanelIndent, 0, 0, 0);
}

// Where a text is drawn, with two pixels either side for a glyph's ink past its advance, the
// full height of the contents. Measured on the kept line: measuring the text again would lay it
// out again.
QRect StatusPanel::TextStrip(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QRect contents = contentsRect();
    const int left = TextArea().left();
    const int width = static_cast<int>(std::ceil(LaidOut(text).lineAt(0).naturalTextWidth()));
    return QRect(QPoint(left - 2, contents.top()), QPoint(left + width + 2, contents.bottom())).intersected(contents);
}

// As the painter lays out a line of text for QPainter::drawText without wrapping: the widget's
// font, left to right, trailing spaces counted, one line from the top.
const QTextLayout &StatusPanel::LaidOut(const QString &text)
{
    std::shared_ptr<QTextLayout> &layout = m_laidOut[text];
    if (!layout) {
        if (m_laidOut.size() > MaxLaidOut) {
            m_laidOut.clear();
            return LaidOut(text);
        }
        layout = std::make_shared<QTextLayout>(text, font(), this);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(UnwrappedWidth);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
    }
    return *layout;
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A repaint of the text's strip lies inside the frame, which it would not touch.
    if (!contentsRect().contains(event->rect()))
        drawFrame(&painter);
    if (m_text.isEmpty())
        return;
    // Where QStyle::drawItemText draws it: centred in height, clipped to the contents when it is
    // larger.
    const QRect area = TextArea();
    const QTextLayout &layout = LaidOut(m_text);
    const QTextLine line = layout.lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const QRectF bounds(area.x(), area.y() + (area.height() - height) / 2, line.naturalTextWidth(), height);
    if (!QRectF(area).contains(bounds))
        painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    layout.draw(&painter, bounds.topLeft());
}

void StatusPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_laidOut.clear();
    QFrame::changeEvent(event);
}

StatusPanels::StatusPanels(QWidget *parent)
    : QFrame(parent)
{
    setFixedHeight(BarHeight);
    // The panels' widths were laid out for a small font.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    setFont(small);
    for (int i = 0; i < PanelCount; ++i)
        m_panels[i] = new StatusPanel(this);
    m_panels[1]->SetText(QStringLiteral("200/200"));
}

void StatusPanels::SetPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < PanelCount)
        m_panels[panel]->SetText(text);
}

QString StatusPanels::PanelText(int panel) const
{
    return panel >= 0 && panel < PanelCount ? m_panels[panel]->Text() : QString();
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

void TransProgressBar::resizeEvent(QResizeEvent *event)
{
    m_groove = -1;
    QProgressBar::resizeEvent(event);
}

void TransProgressBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange)
        m_groove = -1;
    QProgressBar::changeEvent(event);
}

void TransProgressBar::Apply()
{
    // Qt shows a range of 0..0 as a busy bar; an empty range here means nothing to show.
    const int maximum = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(m_maximum, 1), INT32_MAX));
    if (QProgressBar::maximum() != maximum || minimum() != 0) {
        setRange(0, maximum);
        m_groove = -1;
    }
    const int value = static_cast<int>(std::min<uint32_t>(m_position, static_cast<uint32_t>(maximum)));
    if (LookChanges(value))
        setValue(value);
}

// As QProgressBar decides to repaint for a new value: at either end of the range, or when the
// filled part moves by more than a chunk.
bool TransProgressBar::LookChanges(int value)
{
    const int shown = this->value();
    if (value == shown)
        return false;
    if (value == minimum() || value == maximum() || shown < minimum())
        return true;
    if (m_groove < 0) {
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        const QRect groove = style()->subElementRect(QStyle::SE_ProgressBarGroove, &option, this);
        m_groove = orientation() == Qt::Horizontal ? groove.width() : groove.height();
        m_chunk = style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, &option, this);
    }
    const qint64 steps = qint64(maximum()) - minimum();
    return std::abs(qint64(value) - shown) * m_groove > qint64(m_chunk) * steps;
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
