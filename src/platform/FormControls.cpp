#include "platform/FormControls.h"

#include <QPalette>

namespace zorva {

QColor BgrColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xff), static_cast<int>((bgr >> 8) & 0xff),
                  static_cast<int>((bgr >> 16) & 0xff));
}

QPushButton *DialogButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = NamedControl<QPushButton>(parent, name);
    button->setText(caption);
    button->setMinimumSize(90, 30);
    button->setAutoDefault(false);
    return button;
}

QPushButton *BoldColouredButton(QWidget *parent, const QString &name, const QString &caption, const QColor &colour)
{
    QPushButton *button = DialogButton(parent, name, caption);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    return button;
}

QLabel *BoldLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = NamedControl<QLabel>(parent, name);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void MarkField(QWidget *field, uint32_t bgr)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, BgrColor(bgr));
    // A list that cannot be typed into is drawn as a button: its face carries the mark.
    palette.setColor(QPalette::Button, BgrColor(bgr));
    field->setPalette(palette);
}

void ClearFieldMark(QWidget *field)
{
    // A palette with no role set gives the field its parent's colours again.
    field->setPalette(QPalette());
}

} // namespace zorva
