#include "project/Terminal.h"

#include "platform/ProgramFonts.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/WholeFile.h"
#include "project/Main.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace zorva {

namespace {

struct PageLayout {
    const char *page;
    const char *caption;
    const char *memo;
    const char *clearButton;
    const char *saveButton;
};

constexpr PageLayout Pages[SlotCount] = {
    {"com_slot1", "COM Slot 1", "TransMemo1", "BitBtn2", "BitBtn12"},
    {"com_slot2", "COM Slot 2", "TransMemo2", "BitBtn3", "BitBtn11"},
    {"com_slot3", "COM Slot 3", "TransMemo3", "BitBtn6", "BitBtn10"},
    {"com_slot4", "COM Slot 4", "TransMemo4", "BitBtn4", "BitBtn9"},
    {"com_slot5", "COM Slot 5", "TransMemo5", "BitBtn5", "BitBtn8"},
    {"eth_slot1", "Ethernet Slot", "TransMemo6", "BitBtn1", "BitBtn7"},
};

struct PendingLine {
    qint64 msecs; // when it was written
    uint32_t slot;
    QString text;
};

// Where lines wait for the main thread. The window registers itself while it exists, so a line
// from the timer's thread never reaches a window that has gone.
struct LineIntake {
    std::mutex mutex;
    TFTerminal *window = nullptr;
    bool shown = false;
    QList<PendingLine> lines;
};

LineIntake &Intake()
{
    static LineIntake intake;
    return intake;
}

// More than the pages could keep is dropped while the main thread is held up.
constexpr qsizetype MaxPendingLines = qsizetype(TFTerminal::MaxLines) * SlotCount;

QString StampedLine(const PendingLine &line)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(line.msecs);
    return FormatShortDate(time) + QLatin1Char(' ') + FormatLongTime(time) + QStringLiteral(": ") + line.text;
}

// A page's log. The text cursor follows the lines appended at the end, and the first show of a page
// that got lines while it was hidden brings the cursor into view: the page would open scrolled to
// the end of its last line. A log is read from its left edge, so a show keeps the horizontal place
// the page had: the left edge, or where the user scrolled it.
class TerminalMemo final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void showEvent(QShowEvent *event) override
    {
        const int column = horizontalScrollBar()->value();
        QPlainTextEdit::showEvent(event);
        horizontalScrollBar()->setValue(column);
    }
};

QFont MemoFont()
{
    QFont font(MonoFamily());
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

} // namespace

void AddTerminalLine(const QString &text, uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    LineIntake &intake = Intake();
    TFTerminal *window = nullptr;
    {
        const std::lock_guard lock(intake.mutex);
        if (!intake.window || !intake.shown)
            return;
        if (intake.lines.size() >= MaxPendingLines)
            intake.lines.removeFirst();
        intake.lines.append(PendingLine{QDateTime::currentMSecsSinceEpoch(), slot, text});
        if (!IsMainThread()) {
            intake.window->m_flush.Request();
            return;
        }
        window = intake.window;
    }
    // Lines of the timer's thread still waiting go first.
    window->FlushLines();
}

TFTerminal::TFTerminal(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Terminal"), QSize(427, 537))
    , m_flush([this] { FlushLines(); })
{
    setObjectName(QStringLiteral("FTerminal"));
    TerminalPage = new QTabWidget(this);
    TerminalPage->setObjectName(QStringLiteral("TerminalPage"));
    const QFont font = MemoFont();
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        const PageLayout &layout = Pages[slot];
        QWidget *page = new QWidget(TerminalPage);
        page->setObjectName(QLatin1String(layout.page));
        QPlainTextEdit *memo = new TerminalMemo(page);
        memo->setObjectName(QLatin1String(layout.memo));
        memo->setReadOnly(true);
        memo->setFont(font);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setMaximumBlockCount(MaxLines);
        QPushButton *clear = new QPushButton(QStringLiteral("Wyczyść"), page);
        clear->setObjectName(QLatin1String(layout.clearButton));
        QPushButton *save = new QPushButton(QStringLiteral("Zapisz"), page);
        save->setObjectName(QLatin1String(layout.saveButton));
        connect(clear, &QPushButton::clicked, this, [this, slot] { ClearPage(slot); });
        connect(save, &QPushButton::clicked, this, [this, slot] { SavePage(slot); });

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(clear);
        buttons->addWidget(save);
        auto *column = new QVBoxLayout(page);
        column->addWidget(memo, 1);
        column->addLayout(buttons);
        TerminalPage->addTab(page, QString::fromUtf8(layout.caption));

        SlotPages[slot] = page;
        TransMemos[slot] = memo;
        ClearButtons[slot] = clear;
        SaveButtons[slot] = save;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(TerminalPage);

    const std::lock_guard lock(Intake().mutex);
    Intake().window = this;
}

TFTerminal::~TFTerminal()
{
    const std::lock_guard lock(Intake().mutex);
    Intake().window = nullptr;
    Intake().shown = false;
    Intake().lines.clear();
}

void TFTerminal::FlushLines()
{
    QList<PendingLine> lines;
    {
        const std::lock_guard lock(Intake().mutex);
        lines.swap(Intake().lines);
    }
    // One append per page for a burst of lines.
    QStringList pages[SlotCount];
    for (const PendingLine &line : lines)
        pages[line.slot].append(StampedLine(line));
    for (uint32_t slot = 0; slot < SlotCount; ++slot) {
        if (!pages[slot].isEmpty())
            TransMemos[slot]->appendPlainText(pages[slot].join(QLatin1Char('\n')));
    }
}

void TFTerminal::ClearPage(uint32_t slot)
{
    if (slot < SlotCount)
        TransMemos[slot]->clear();
}

QString TFTerminal::SaveFileName(uint32_t slot, const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return IntToStrZeroPad(static_cast<uint32_t>(date.year()), 4) +
           IntToStrZeroPad(static_cast<uint32_t>(date.month()), 2) +
           IntToStrZeroPad(static_cast<uint32_t>(date.day()), 2) + QLatin1Char('_') +
           IntToStrZeroPad(static_cast<uint32_t>(clock.hour()), 2) +
           IntToStrZeroPad(static_cast<uint32_t>(clock.minute()), 2) + QStringLiteral("_slot%1.txt").arg(slot + 1);
}

void TFTerminal::SavePage(uint32_t slot)
{
    if (slot >= SlotCount)
        return;
    FlushLines();
    const QString name = WideBufferToString(Project.ProjectName);
    const QString path = ProjectFolderPath(name) + QStringLiteral("/DataTransmission/") +
                         SaveFileName(slot, QDateTime::currentDateTime());
    QString text;
    const QString lines = TransMemos[slot]->toPlainText();
    if (!lines.isEmpty()) {
        for (const QString &line : lines.split(QLatin1Char('\n')))
            text += line + QStringLiteral("\r\n");
    }
    const QByteArray bytes = ToCodePage(text, CodePageId::Windows1250);
    // The name builds the folder: it must stay one folder under "Projects".
    QString reason = QStringLiteral("Invalid project name");
    if (IsSafeProjectName(name) && ReplaceWholeFile(path, bytes, &reason))
        return;
    ShowMessage(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason), QString(),
                DialogButtons::Ok, DialogIcon::Error, this);
}

void TFTerminal::FormClose()
{
    Q_EMIT Closed();
}

void TFTerminal::showEvent(QShowEvent *event)
{
    ProgramForm::showEvent(event);
    if (event->spontaneous())
        return;
    const std::lock_guard lock(Intake().mutex);
    Intake().shown = true;
}

void TFTerminal::hideEvent(QHideEvent *event)
{
    ProgramForm::hideEvent(event);
    // The main window minimised hides its tool windows too; that is no close.
    if (event->spontaneous())
        return;
    {
        const std::lock_guard lock(Intake().mutex);
        Intake().shown = false;
    }
    FlushLines();
    FormClose();
}

} // namespace zorva
