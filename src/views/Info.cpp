/*
 * Builds a plain-text report on one device from its project record, the MIN/MAX table, the current
 * readings and the transmission counters, and puts it into a read-only window. The window has to
 * be shown first: BuildComponentInfoText does nothing while it is hidden. The text then stays as
 * it is until it is built again.
 */
#include "views/Info.h"

#include "platform/ProgramFonts.h"
#include "comm/Transmision.h"
#include "platform/FormatSettings.h"
#include "record/Myproject.h"
#include "views/MinMax.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorva {

namespace {

QString DateAndTime(DateTimeValue time)
{
    const QDateTime dateTime = FromDateTimeValue(time);
    return FormatShortDate(dateTime) + QStringLiteral(" @ ") + FormatLongTime(dateTime);
}

QString ExtremeText(float extreme, DateTimeValue time, uint32_t decimals)
{
    return FormatReading(extreme, decimals) + QStringLiteral("  ") + DateAndTime(time);
}

// The parameter type admits only arrays of exactly MaxDevices counters; the index itself is not
// checked here, as ComponentInfoLines has already done so. Relaxed loads suffice because each
// number stands alone: counters listed together may come from slightly different moments.
QString Counter(const std::atomic<uint32_t> (&row)[MaxDevices], uint32_t device)
{
    return QString::number(row[device].load(std::memory_order_relaxed));
}

} // namespace

TFInfo::TFInfo(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Info"), QSize(358, 431))
{
    setObjectName(QStringLiteral("FInfo"));
    Info = new QPlainTextEdit(this);
    Info->setObjectName(QStringLiteral("Info"));
    Info->setReadOnly(true);
    Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Unwrapped lines in a fixed-width font keep the space-padded captions and their values in
    // columns.
    Info->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(MonoFamily(), 9);
    // Makes Qt choose another fixed-width font if the family is not installed.
    mono.setStyleHint(QFont::Monospace);
    Info->setFont(mono);
    BitBtn1 = new QPushButton(QStringLiteral("Zamknij"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedHeight(37);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Info, 1);
    layout->addWidget(BitBtn1);
}

void TFInfo::BitBtn1Click()
{
    close();
}

QStringList ComponentInfoLines(uint32_t device, DateTimeValue now)
{
    if (device >= MaxDevices)
        return {};
    const ComponentRecord &c = Project.Components[device];
    QStringList lines = {
        QStringLiteral("URZĄDZENIE:   ") + WideBufferToString(c.Name),
        QStringLiteral("KOMENTRZA:   ") + WideBufferToString(c.Comment),
        QStringLiteral("WYGENEROWANO: ") + DateAndTime(now),
        QString(),
    };
    for (uint32_t v = 0; v < ValuesOf(c); ++v) {
        // One copy taken under the table's lock, so each extreme matches its time. The current
        // reading is loaded separately below and may already be newer than this copy.
        const MinMaxEntry e = GetMinMax(device, v);
        const uint32_t decimals = c.Dot[v];
        lines << QStringLiteral("NAZWA:   ") + WideBufferToString(c.ValueName[v])
              << QStringLiteral("WARTOŚĆ: ") +
                     FormatReading(CurrentValues[device][v].load(std::memory_order_relaxed), decimals)
              << QStringLiteral("    MAX: ") +
                     (e.Initialised ? ExtremeText(e.Max, e.MaxTime, decimals) : QStringLiteral("-"))
              << QStringLiteral("    MIN: ") +
                     (e.Initialised ? ExtremeText(e.Min, e.MinTime, decimals) : QStringLiteral("-"));
    }
    if (Project.trans_statistic) {
        lines << QString() << QStringLiteral("KOMUNIKACJA: ")
              << QStringLiteral("    WYSŁANE:      ") + Counter(Statistics.Sent, device)
              << QStringLiteral("    ODEBRANE:     ") + Counter(Statistics.Received, device)
              << QStringLiteral("        POPRAWNE: ") + Counter(Statistics.Correct, device)
              << QStringLiteral("        BŁĘDNE:   ") + Counter(Statistics.BadFrames, device)
              << QStringLiteral("        TIMEOUT:  ") + Counter(Statistics.Timeouts, device);
    }
    return lines;
}

void ShowComponentInfo(TFInfo &form, uint32_t device)
{
    if (device >= MaxDevices)
        return;
    form.setWindowTitle(WideBufferToString(Project.Components[device].Name));
    form.show();
    form.raise();
}

void BuildComponentInfoText(TFInfo &form, uint32_t device)
{
    if (!form.isVisible())
        return;
    // A device index outside the table yields no lines, so the window is emptied instead of
    // keeping the text of the device shown before.
    form.Info->setPlainText(ComponentInfoLines(device, NowDateTimeValue()).join(u'\n'));
}

} // namespace zorva
