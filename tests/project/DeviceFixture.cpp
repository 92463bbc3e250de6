/*
 * Brings the program to a known start for each device test, and fills or reads the device editor
 * through one shared list of its fields. FillEditor derives each value from a seed and the field's
 * position in that list, and EditorSnapshot reads the same fields back into a map keyed by name.
 * Both depend on the name order, so a renamed field shifts the values of the fields around it.
 */
#include "DeviceFixture.h"

#include "config/Mycomponent.h"
#include "platform/Memo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace zorva::test {

namespace {

// The named fields in a fixed order; the line edits inside lists and spinners are parts of those.
QList<QWidget *> NamedFields(const TFComponent &editor)
{
    QList<QWidget *> fields;
    for (QWidget *widget : editor.findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty())
            continue;
        // The inner line edit of an editable list would otherwise count twice, once as itself and
        // once as the list.
        const bool part = widget->parentWidget() && widget->parentWidget()->inherits("QComboBox");
        if (!part && (qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget) ||
                      qobject_cast<QCheckBox *>(widget) || qobject_cast<ColorButton *>(widget) ||
                      qobject_cast<Memo *>(widget)))
            fields.append(widget);
    }
    // findChildren gives no useful order; sorting ties each number in FillEditor to the same field
    // on every run.
    std::sort(fields.begin(), fields.end(),
              [](const QWidget *a, const QWidget *b) { return a->objectName() < b->objectName(); });
    return fields;
}

} // namespace

void DeviceTest::SetUp()
{
    // A failed assertion here keeps the test body from running.
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartDialogShown());
    // Drops what the start recorded, so a test counts its own dialogs from zero.
    m_dialogs.Clear();
}

std::map<QString, QString> EditorSnapshot(const TFComponent &editor)
{
    std::map<QString, QString> snapshot;
    for (QWidget *field : NamedFields(editor)) {
        QString value;
        // Typed text in an editable list need not match an entry, so its text counts there, not
        // its position.
        if (auto *list = qobject_cast<QComboBox *>(field))
            value = list->isEditable() ? list->currentText() : QString::number(list->currentIndex());
        else if (auto *edit = qobject_cast<QLineEdit *>(field))
            value = edit->text();
        else if (auto *box = qobject_cast<QCheckBox *>(field))
            value = box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        else if (auto *button = qobject_cast<ColorButton *>(field))
            value = QString::number(button->Color(), 16);
        else if (auto *memo = qobject_cast<Memo *>(field))
            value = memo->toPlainText();
        snapshot[field->objectName()] = value;
    }
    return snapshot;
}

void FillEditor(TFComponent &editor, int seed)
{
    int k = 0;
    for (QWidget *field : NamedFields(editor)) {
        // Counts fields of all kinds, from 1.
        ++k;
        if (auto *list = qobject_cast<QComboBox *>(field)) {
            if (list->isEditable())
                list->setEditText(QStringLiteral("Ł%1-%2").arg(seed).arg(k));
            else
                list->setCurrentIndex((k + seed) % list->count());
        } else if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->setText(QStringLiteral("%1,%2").arg(seed).arg(k));
        } else if (auto *box = qobject_cast<QCheckBox *>(field)) {
            // Seeds 1 and 2 give opposite states: for k = 3, 4 is even and checks the box, 5 does
            // not.
            box->setChecked((k + seed) % 2 == 0);
        } else if (auto *button = qobject_cast<ColorButton *>(field)) {
            // With k = 2 and seed 1 this is 0x020406 + 1 = 0x020407.
            button->SetColor(static_cast<uint32_t>(k * 0x010203 + seed));
        } else if (auto *memo = qobject_cast<Memo *>(field)) {
            memo->setPlainText(QStringLiteral("Komentarz %1").arg(seed));
        }
    }
}

} // namespace zorva::test
