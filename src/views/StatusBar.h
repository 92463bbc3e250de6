#pragma once

// The main window's status bar, its window caption and its transmission progress bar.

#include <QFrame>
#include <QHash>
#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QTextLayout;

namespace zorva {

// One panel of the status bar: a sunken frame with one line of plain text, drawn as a label with
// an indent of 2 draws it. A new text repaints the strip of the panel that its old and its new
// text cover, not the whole panel: the progress panel's text changes with every request, and the
// frame and the rest of the panel stay as they were. The line of each text is laid out once and
// kept (its positions repeat with every polling cycle), so a repaint draws its glyphs only.
class StatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent);

    void SetText(const QString &text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // More texts than a polling cycle's positions are laid out anew.
    static constexpr qsizetype MaxLaidOut = 1024;

    QRect TextArea() const;
    QRect TextStrip(const QString &text);
    const QTextLayout &LaidOut(const QString &text);

    QString m_text;
    QHash<QString, std::shared_ptr<QTextLayout>> m_laidOut;
};

// Five panels of fixed widths, the last one reaching to the right edge; the pictures and the
// progress bar lie on top of them as children placed by the main window.
class StatusPanels : public QFrame {
    Q_OBJECT
public:
    static constexpr int PanelCount = 5;
    static constexpr int BarHeight = 26;

    explicit StatusPanels(QWidget *parent);

    void SetPanelText(int panel, const QString &text);
    QString PanelText(int panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StatusPanel *m_panels[PanelCount];
};

// The progress of the polling cycle. A maximum of 0 shows an empty bar (not Qt's busy bar).
// The position moves with every request, and is shown at display rate. QProgressBar would build
// a style option at each new value to decide whether its look changes, and tell accessibility of
// it; here the bar's own value (and with it its picture and what accessibility reads) follows the
// position when the filled part moves by the style's chunk, as QProgressBar repaints it, and at
// the ends of the range. The measures that decision takes are kept until the bar's size, style
// or range changes.
class TransProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TransProgressBar(QWidget *parent);

    void SetMaximum(uint32_t maximum);
    void SetPosition(uint32_t position);
    uint32_t Maximum() const { return m_maximum; }
    uint32_t Position() const { return m_position; }

    // No text is shown (status panel 1 carries the numbers); Qt would still format the percentage
    // in the system locale at every new position, to decide whether to repaint.
    QString text() const override { return QString(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Apply();
    bool LookChanges(int value);

    uint32_t m_maximum = 0;
    uint32_t m_position = 0;
    // The groove's length and the chunk's width, in pixels; a groove of -1 is to be measured.
    int m_groove = -1;
    int m_chunk = 0;
};

// Recomputes one panel (0 transmission, 1 polling progress, 2 online recording, 3 export,
// 4 logged-in user); any other number does nothing. Main thread.
void UpdateStatusBar(uint32_t panel);

// "ZORVA wersja: " + version + " - " + the open project's name.
void UpdateMainCaption();

} // namespace zorva
