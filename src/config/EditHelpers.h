#pragma once

// The conversions of what the user typed into an edit or set on a time picker into record values,
// with the same marks in every editing form: a field that does not convert is painted
// ErrorMarkColor and counted, a number replaced by its nearer bound is painted ClampMarkColor and
// is no error, and touching a marked field gives it the window colour back (ClearMarkOnTouch).
// A form zeroes its error counter before a batch of fields and decides after it.

#include "platform/FormControls.h"

#include <QString>

#include <cstdint>
#include <functional>

class QDateTimeEdit;
class QTabWidget;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace zorva {

// A number outside its range, replaced by the nearer bound.
inline constexpr uint32_t ClampMarkColor = 0xC0DCC0;

// The edit's text as a signed 32-bit decimal number (blanks around it allowed), brought into
// min..max: raised to min, then lowered to max (so with min above max the result is max; a
// negative number yields min). A changed value is written back and painted ClampMarkColor. Text
// that is no such number is painted ErrorMarkColor, left as it is, counted in *errors and gives 0.
uint32_t GetEditInt(QLineEdit *edit, uint32_t min, uint32_t max, int32_t *errors);
// The edit's text as a decimal number with the Polish decimal comma (an exponent allowed), as a
// float; no bounds. Text that is none, or out of a float's range, is painted ErrorMarkColor,
// counted in *errors and gives 0.
float GetEditFloat(QLineEdit *edit, int32_t *errors);
// The text without blanks (Unicode separators), control and format characters and lone
// surrogates; every letter, digit, mark, symbol and punctuation stays.
QString StripNonPrintable(const QString &text);

// "Błędy: " and the count, as the editing forms show it.
QString ErrorCountText(int32_t errors);
// Shows ErrorCountText in the label.
void ShowErrorCount(QLabel *label, int32_t errors);

// A time picker as the forms use it: time of day shown as hours:minutes:seconds.
QDateTimeEdit *MakeSecondsPicker(QWidget *parent, const QString &name);

// Tabs padded as narrowly as on the original forms, so that all of a form's tabs stand in one row
// at the form's width.
void UseNarrowTabs(QTabWidget *pages);
// The picker's time of day in whole seconds, 0 to 86,399.
uint32_t GetPickerSeconds(const QDateTimeEdit *picker);
// Sets the picker's time of day (its date stays); seconds from 86,400 on show 23:59:59.
void SetPickerSeconds(QDateTimeEdit *picker, uint32_t seconds);
// For a picker's change handler: brings its seconds into min..max by the rule of GetEditInt and
// writes them back, also when unchanged. A sender that is no picker is left alone.
void ClampPickerSeconds(QObject *sender, uint32_t min, uint32_t max);

// Calls `touched` with the field each time its text changes (also when the program sets it) or it
// is clicked.
void OnFieldTouched(QLineEdit *field, std::function<void(QLineEdit *)> touched);
// The common touch: the field gets the window colour back.
void ClearMarkOnTouch(QLineEdit *field);

} // namespace zorva
