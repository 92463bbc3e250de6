// The device editor's handlers, which keep the form consistent while the operator works in it, and
// the preparations that run before it is shown: the new-device defaults and the reset.

#include "config/Mycomponent.h"

#include "config/MycomponentParts.h"
#include "platform/FormControls.h"
#include "record/Myproject.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

namespace zorva {

namespace {

using Row = TFComponent::ValueRow;

} // namespace

// Needs all the controls to exist already, and must run once per editor: a second call would
// connect every handler twice.
void TFComponent::ConnectHandlers()
{
    // Only the user's choice runs a handler, as on the original forms; the program's own
    // selections run them where it needs them.
    connect(ComponentValueCount, &QComboBox::activated, this, [this] { ComponentValueCountChange(); });
    connect(ComponentSlot, &QComboBox::activated, this, [this] { ComponentSlotChange(); });
    connect(ComponentProtocol, &QComboBox::activated, this, [this] { ComponentProtocolChange(); });
    connect(ComponentAddress, &QComboBox::activated, this, [this] { ComponentAddressChange(); });
    // A press on the list clears the address warning at once, even if the operator then closes the
    // list without choosing.
    ComponentAddress->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(Zastosujdowsztstkich1, &QAction::triggered, this, [this] { Zastosujdowsztstkich1Click(); });
    // One handler serves every button because the preview is redrawn from all the colours, not
    // just the one picked.
    for (const auto &state : StateColors) {
        for (ColorButton *button : state)
            connect(button, &ColorButton::Picked, this, [this] { UpdateColorPreview(*this); });
    }

    QList<QLineEdit *> edits = {ComponentName, ComponentComent, ComponentIP, ComponentPort, ComponentTimeout};
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        edits += {row.ModbusRegister, row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi,
                  row.InMin, row.InMax, row.OutMin, row.OutMax, row.CorectCoeff, row.LimitLo, row.LimitHi};
        // The row is captured by value, since the handler runs long after the loop has ended.
        connect(row.CorectType, &QComboBox::activated, this, [this, r] { CorectTypeChange(r); });
        connect(row.ScaleEn, &QCheckBox::clicked, this, [this, r] { ScaleEnClick(r); });
        for (QComboBox *list : {row.Name, row.Unit, row.ChartWidth, row.ChartType}) {
            connect(list, &QComboBox::activated, this, [this, list] { ComponentName1Change(list); });
            // Unlike activated, this signal also fires when the program changes the text, so
            // setEditText in the load or the defaults clears the mark as well.
            connect(list, &QComboBox::editTextChanged, this, [this, list] { ComponentName1Change(list); });
            // A click in an editable list lands on its inner line edit, so both need the filter. A
            // list that is not editable has no line edit, hence the null check.
            list->installEventFilter(this);
            if (list->lineEdit())
                list->lineEdit()->installEventFilter(this);
        }
        row.ChartColor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row.ChartColor, &QWidget::customContextMenuRequested, this, [this, r](const QPoint &at) {
            // The menu's action does not say which row it was opened on, so the button is
            // remembered here for Zastosujdowsztstkich1Click.
            m_popupSource = Rows[r].ChartColor;
            PopupMenu->popup(Rows[r].ChartColor->mapToGlobal(at));
        });
    }
    for (QLineEdit *edit : edits) {
        // textEdited fires for typing only, so the setText that ReadPhase uses to clean the
        // thresholds does not go through this handler.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { ComponentNameChange(edit); });
        edit->installEventFilter(this);
    }
}

bool TFComponent::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    // Focus counts only for the ordinary lists. On a line edit or the address list a mark survives
    // tabbing through and goes with a press; typing clears an edit's mark through textEdited.
    if (press || event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The line edit of an editable list stands for its list.
        if (widget && widget->parentWidget() && qobject_cast<QComboBox *>(widget->parentWidget()))
            widget = widget->parentWidget();
        // Has to come before the general list branch: the address list is a QComboBox too, but its
        // warning sits on Label9.
        if (widget == ComponentAddress) {
            if (press)
                ComponentAddressChange();
        } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
            ComponentName1Change(list);
        } else if (press && qobject_cast<QLineEdit *>(widget)) {
            ComponentNameChange(widget);
        }
    }
    // The event is passed on after the mark is cleared, so the press still places the cursor or
    // opens the list.
    return ProgramForm::eventFilter(watched, event);
}

void TFComponent::showEvent(QShowEvent *event)
{
    ProgramForm::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. The form then stays where the operator put it.
    if (event->spontaneous())
        return;
    // Centred on the main window, but within the screen: the title bar never above its top edge.
    const QScreen *where = parentWidget() ? parentWidget()->window()->screen() : screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QRect frame = frameGeometry();
    // Before the window manager has framed the window its title bar is not counted yet.
    const int titleBar = frame.top() < geometry().top() ? 0 : style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // QRect's right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a frame
    // 800 wide may start at 1920 - 800 = 1120 at most.
    int x = std::min(frame.left(), available.right() + 1 - frame.width());
    int y = std::min(frame.top(), available.bottom() + 1 - frame.height() - titleBar);
    // The lower bounds are applied last, so they win when the form is larger than the screen: the
    // top left corner stays visible and the excess runs off to the right and below.
    x = std::max(x, available.left());
    y = std::max(y, available.top() + titleBar);
    move(x, y);
}

void TFComponent::ComponentValueCountChange()
{
    // An empty selection gives -1 + 1 = 0 and hides every row.
    const int count = ComponentValueCount->currentIndex() + 1;
    for (int r = 0; r < EditorRows; ++r) {
        for (QWidget *control : Rows[r].all)
            control->setVisible(r < count);
    }
    // With no count chosen the captions stay under the first row.
    const QLineEdit *last = Rows[std::max(count, 1) - 1].Al1Lo;
    // The second move takes its height from the first, so the order matters. Both follow the last
    // visible row: with 3 rows that is index 2.
    a1->move(a1->x(), last->y() + last->height() + 7);
    a2->move(a2->x(), a1->y());
    // Covers the hidden rows as well, and besides the enabled state it clears any marks on the
    // scaling edits.
    for (int r = 0; r < EditorRows; ++r)
        ScaleEnClick(r);
}

void TFComponent::ComponentSlotChange()
{
    // The same test as When::EthernetSlot in Applies, so address and port are visible exactly when
    // the accept reads them. A change to one must be made in the other.
    const bool ethernet = ComponentSlot->currentIndex() >= EthSlot;
    for (QWidget *control :
         std::initializer_list<QWidget *>{ComponentIP, ComponentIPLabel, ComponentPort, ComponentPortLabel})
        control->setVisible(ethernet);
}

void TFComponent::ComponentProtocolChange()
{
    const int protocol = ComponentProtocol->currentIndex();
    // An empty selection (-1) hides the controls as well. RegisterOrder and ByteOrder are still
    // read by the accept while hidden, so they need a chosen entry for every protocol.
    const bool modbus = protocol >= 0 && protocol <= 2;
    for (QWidget *control : std::initializer_list<QWidget *>{ModbusGroup, label_tr, label_tb, RegisterOrder, ByteOrder})
        control->setVisible(modbus);
}

void TFComponent::ComponentNameChange(QWidget *sender)
{
    ClearFieldMark(sender);
}

void TFComponent::ComponentName1Change(QWidget *sender)
{
    ClearFieldMark(sender);
}

void TFComponent::ComponentAddressChange()
{
    // An empty palette makes the label inherit its colours again, which removes the warning colour
    // ReadField gave it.
    Label9->setPalette(QPalette());
}

void TFComponent::CorectTypeChange(int row)
{
    // Position 0 is no correction, in which case ReadPhase leaves the coefficient out as well.
    Rows[row].CorectCoeff->setEnabled(Rows[row].CorectType->currentIndex() != 0);
}

// Besides the operator's click, this runs from ComponentValueCountChange and ResetEditorState to
// bring the edits in line with a tick set by the program. The marks go too, because an unticked
// range is not read and its old errors no longer apply.
void TFComponent::ScaleEnClick(int row)
{
    const Row &r = Rows[row];
    for (QLineEdit *edit : {r.InMin, r.InMax, r.OutMin, r.OutMax}) {
        edit->setEnabled(r.ScaleEn->isChecked());
        ClearFieldMark(edit);
    }
}

void TFComponent::Zastosujdowsztstkich1Click()
{
    // Nothing is remembered until the context menu has been opened on a colour button.
    if (!m_popupSource)
        return;
    const uint32_t color = m_popupSource->Color();
    // Includes rows hidden at the moment, so they have the same colour if the count is raised
    // later.
    for (Row &row : Rows)
        row.ChartColor->SetColor(color);
}

void TFComponent::BitBtn1Click()
{
    // The editor only passes the name on; nothing is read into a record or stored here.
    Q_EMIT TemplateRequested(ComponentName->text());
}

void TFComponent::CancelButtonClick()
{
    reject();
}

void SetNewComponentDefaults(TFComponent &editor)
{
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Dodaj nowe, niezdefiniowane urządzenie"));
    // Position 0 of the count list means one value row. It has to be set before
    // ComponentValueCountChange below, which shows rows by it.
    for (QComboBox *list : {editor.ComponentValueCount, editor.ComponentSize, editor.FontSize, editor.PanelWidth,
                            editor.ComponentGroupSubGroup})
        list->setCurrentIndex(0);
    // Uses the next number: with 3 devices in the project the name ends in 4.
    editor.ComponentName->setText(QStringLiteral("Nowe urządzenie ") + QString::number(DevicesInUse(Project) + 1));
    editor.ComponentValueCountChange();
    // Position 0 of the address list is the prompt and not an address, so a new device cannot be
    // saved until the operator chooses one. For the other lists here position 0 is an ordinary
    // value.
    for (QComboBox *list : {editor.ComponentProtocol, editor.ComponentSlot, editor.ComponentAddress,
                            editor.ComponentRepeat, editor.ByteOrder, editor.RegisterOrder})
        list->setCurrentIndex(0);
    // The port, the timeout and the register number below all lie within the ranges in the field
    // map, so the defaults pass the accept unchanged.
    editor.ComponentPort->setText(QStringLiteral("1000"));
    editor.ComponentIP->setText(QStringLiteral("192.168.1.100"));
    editor.ComponentTimeout->setText(QStringLiteral("100"));
    // A new device starts from fixed contents, not from what the editor's last use left.
    editor.ComponentComent->clear();
    // Fills all rows and not just the visible one: a row revealed by raising the count already has
    // the name and unit the accept requires.
    for (int r = 0; r < EditorRows; ++r) {
        TFComponent::ValueRow &row = editor.Rows[r];
        row.Name->setEditText(QStringLiteral("Nazwa ") + QString::number(r + 1));
        row.Unit->setEditText(QStringLiteral("x"));
        for (QComboBox *list : {row.Dot, row.ModbusType, row.ModbusFunction, row.ChartWidth, row.ChartType,
                                row.CorectType})
            list->setCurrentIndex(0);
        row.ModbusRegister->setText(QStringLiteral("1"));
        // With both bounds of a level unset, its hysteresis is stored as NoValue too.
        for (QLineEdit *edit : {row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi})
            edit->setText(NotSet);
        row.ScaleEn->setChecked(false);
        // The equal input bounds are accepted only because scaling starts unticked. Once the
        // operator ticks it, CheckValueRow rejects 0 to 0 until a range is entered.
        for (QLineEdit *edit : {row.InMin, row.InMax, row.OutMin, row.OutMax, row.CorectCoeff, row.LimitLo,
                                row.LimitHi, row.ShowR, row.ShowC})
            edit->setText(QStringLiteral("0"));
        row.LimitEn->setChecked(false);
        row.ChartColor->SetColor(0x000000);
        row.ShowEnable->setCurrentIndex(1);
    }
    const uint32_t colors[4][4] = {
        // Panel, Description, ValueSmall, ValueBig per display state
        {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000},
        {0x000000, 0xC1D6FF, 0xC1D6FF, 0x4080FF},
        {0x000000, 0xB7B7FF, 0xB7B7FF, 0x0000FF},
        {0x000000, 0xFFDFBF, 0xFFDFBF, 0xFF8000},
    };
    for (int state = 0; state < 4; ++state) {
        for (int c = 0; c < 4; ++c)
            editor.StateColors[state][c]->SetColor(colors[state][c]);
    }
    // The last three calls bring the preview and the visible controls in line with the values just
    // set, so they must stay at the end.
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

// Reads the buttons and not a record, so the preview shows unsaved choices. The description colour
// is used twice, for Nazwa and for Opis; the columns are those of the colour list in DeviceFields.
void UpdateColorPreview(TFComponent &editor)
{
    for (int state = 0; state < 4; ++state) {
        const auto &colors = editor.StateColors[state];
        const TFComponent::StatePreview &p = editor.Preview[state];
        SetPanelColor(p.Panel, colors[0]->Color());
        SetLabelColor(p.Nazwa, colors[1]->Color());
        SetLabelColor(p.Opis, colors[1]->Color());
        SetLabelColor(p.Wartosc, colors[2]->Color());
        SetLabelColor(p.Wskaznik, colors[3]->Color());
    }
}

// Changes no entry. It brings the enabled and visible states in line with the current ticks and
// selections, and removes the marks of an earlier attempt.
void ResetEditorState(TFComponent &editor)
{
    for (int r = 0; r < EditorRows; ++r) {
        editor.CorectTypeChange(r);
        editor.ScaleEnClick(r);
    }
    editor.ComponentValueCountChange();
    for (QWidget *field : std::initializer_list<QWidget *>{editor.ComponentName, editor.ComponentPort,
                                                           editor.ComponentIP, editor.ComponentTimeout})
        ClearFieldMark(field);
    // Every field the accept can mark, the lists and the indicator and limit edits included.
    for (const TFComponent::ValueRow &row : editor.Rows) {
        for (QWidget *field : row.all)
            ClearFieldMark(field);
    }
    // The search takes in nested children, so it also reaches lists outside the value rows, such
    // as protocol and slot. Lists already cleared above are simply cleared again.
    for (QComboBox *list : editor.findChildren<QComboBox *>())
        ClearFieldMark(list);
}

} // namespace zorva
