#pragma once

// The terminal window: per slot a page with the running log of the communication, which can be
// cleared and saved into the project's "DataTransmission" folder.

#include "platform/ProgramForm.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class QHideEvent;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;

namespace zorva {

// Appends "date time: text" to the slot's page (0..4 "COM Slot 1" to "COM Slot 5", 5 the Ethernet
// slot) while the terminal window is shown; a line written while it is hidden is lost. From any
// thread: the lines reach their pages on the main thread, in the order they were written.
void AddTerminalLine(const QString &text, uint32_t slot);

class TFTerminal : public ProgramForm {
    Q_OBJECT
public:
    // A page keeps its last lines only, so that months of running do not fill the memory.
    static constexpr int MaxLines = 5000;

    explicit TFTerminal(QWidget *mainWindow);
    ~TFTerminal() override;

    // "Wyczyść" of the slot's page.
    void ClearPage(uint32_t slot);
    // "Zapisz" of the slot's page: every line, CR LF, Windows-1250, into the project's
    // "DataTransmission" folder, replacing a file of the same name; an error message when the file
    // cannot be written.
    void SavePage(uint32_t slot);
    // The released ShowTerminalButton of the main window; also when the window's frame closes it.
    void FormClose();

    // The name a save of the slot's page at `time` writes: yyyyMMdd_hhmm_slotN.txt.
    static QString SaveFileName(uint32_t slot, const QDateTime &time);

    QTabWidget *TerminalPage;
    QWidget *SlotPages[SlotCount];          // com_slot1 .. com_slot5, eth_slot1
    QPlainTextEdit *TransMemos[SlotCount];  // TransMemo1 .. TransMemo6
    QPushButton *ClearButtons[SlotCount];   // BitBtn2, 3, 6, 4, 5, 1
    QPushButton *SaveButtons[SlotCount];    // BitBtn12, 11, 10, 9, 8, 7

Q_SIGNALS:
    // The window was closed (its button or its frame): the main window releases its button.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend void AddTerminalLine(const QString &text, uint32_t slot);
    // Main thread: moves the lines waiting for the window onto their pages.
    void FlushLines();

    CoalescedCall m_flush;
};

} // namespace zorva
