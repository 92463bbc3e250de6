#pragma once

// Small makers of the controls the device dialogs share: named controls, the dialogs' buttons,
// bold value labels, and the colour marks of a field in error.

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <cstdint>

namespace zorva {

// A field whose text is missing or wrong.
inline constexpr uint32_t ErrorMarkColor = 0x667CFD;

// A colour of the records (blue-green-red, low byte red).
QColor BgrColor(uint32_t bgr);

template <typename Widget>
Widget *NamedControl(QWidget *parent, const QString &name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name);
    return widget;
}

QPushButton *DialogButton(QWidget *parent, const QString &name, const QString &caption);
// A dialog button with a bold caption in the colour given (the forms' green "Zapisz", dark red
// "Anuluj").
QPushButton *BoldColouredButton(QWidget *parent, const QString &name, const QString &caption, const QColor &colour);
QLabel *BoldLabel(QWidget *parent, const QString &name, const QString &text);

// Paints the field's background (a colour in the records' blue-green-red order), or gives it back
// the normal window colour.
void MarkField(QWidget *field, uint32_t bgr);
void ClearFieldMark(QWidget *field);

} // namespace zorva
