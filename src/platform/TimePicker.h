#pragma once

// A time-of-day field shown as hours:minutes:seconds. Besides editing one part at a time (digits
// and the arrow keys in the part under the cursor), a time typed whole over the whole text, with
// or without its colons, is taken whole, as desktop time pickers take it: "00:10:00" or "001000"
// typed after select-all gives 00:10:00. Such a text is taken once it is complete (six digits),
// at Return or when the field loses the focus; a time that is no time of day or lies outside the
// field's range is refused: the field keeps its time and is marked as a field in error until it
// is edited again.

#include <QString>
#include <QTime>
#include <QTimeEdit>

#include <optional>

namespace zorva {

class TimePicker : public QTimeEdit {
public:
    explicit TimePicker(QWidget *parent = nullptr);

    // The time a whole typed text stands for: "H:M:S" with one or two digits a part (a missing
    // minute or second is 0), or two, four or six digits (hh, hhmm, hhmmss). Nothing when it is
    // no time of day.
    static std::optional<QTime> ParseTypedTime(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool WholeTextSelected() const;
    void ShowTyped();
    // Takes the typed text (or refuses it) and leaves the whole-time typing.
    void TakeTyped();
    void Unmark();

    std::optional<QString> m_typed; // while a whole time is being typed
    bool m_marked = false;
    QTime m_markedTime; // the time the field kept when it refused a typed one
};

} // namespace zorva
