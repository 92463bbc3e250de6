// The device editor's layout: its controls, their places on the tabs and their fixed contents.

#include "config/Mycomponent.h"

#include "config/EditHelpers.h"
#include "config/MycomponentParts.h"
#include "platform/FormControls.h"
#include "record/Myproject.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace zorva {

// The header's extern declaration gives this const list external linkage; without it a const at
// namespace scope would be private to its source file. The form's constructor copies the list into
// the name box of each row and selects the first entry, so "T" is what a fresh row shows.
const QStringList PredefinedValueNames = {
    QStringLiteral("T"),           QStringLiteral("Temp"),         QStringLiteral("Temperatura"),
    QStringLiteral("Różnica temperatur"), QStringLiteral("dT"),    QStringLiteral("H"),
    QStringLiteral("Humi"),        QStringLiteral("Wilgotność"),   QStringLiteral("Różnica wilgotności"),
    QStringLiteral("dH"),          QStringLiteral("dRH"),          QStringLiteral("Ciśnienie"),
    QStringLiteral("P"),           QStringLiteral("Różnica ciśnień"), QStringLiteral("dP"),
    QStringLiteral("Napięcie"),    QStringLiteral("Prąd"),
};
// "%rh" and "%RH" are separate entries, since the lists compare nothing. The first entry, "°C", is
// the one the constructor selects.
const QStringList PredefinedUnits = {
    QStringLiteral("°C"), QStringLiteral("°F"), QStringLiteral("°K"),  QStringLiteral("%rh"), QStringLiteral("%RH"),
    QStringLiteral("bar"), QStringLiteral("mbar"), QStringLiteral("Pa"), QStringLiteral("hPa"), QStringLiteral("kPa"),
    QStringLiteral("MPa"), QStringLiteral("V"),  QStringLiteral("mA"),
};

namespace {


// The rows of the per-value tabs: the first at 26 pixels, 27 apart, 21 high.
constexpr int FirstRowTop = 26;
// Row r starts at 26 + 27 * r, which leaves a 6 pixel gap between rows 21 high. The ninth row (r =
// 8) covers 242 to 263; the frame and the note placed below the rows are computed from the same
// constants.
constexpr int RowPitch = 27;
constexpr int RowHeight = 21;
constexpr int RowLabelLeft = 8;
constexpr int RowLabelWidth = 60;

// Indexed [state][column] exactly as StateColors is. The column order is panel, description, value
// on the map, value on the indicator, and BuildVisualPage captions its rows in that order, so a
// name moved here ends up beside the wrong caption.
const QStringList StateColorNames[4] = {
    {"ComponentColorNormal", "ComponentFontColorNormal", "ComponentValueColorNormal", "ComponentShowColorNormal"},
    {"ComponentColorAlarm1", "ComponentFontColorAlarm1", "ComponentValueColorAlarm1", "ComponentShowColorAlarm1"},
    {"ComponentColorAlarm2", "ComponentFontColorAlarm2", "ComponentValueColorAlarm2", "ComponentShowColorAlarm2"},
    {"ComponentColorAlarmCom", "ComponentFontColorAlarmCom", "ComponentValueColorAlarmCom",
     "ComponentShowColorAlarmCom"},
};
// One sample per display state, used for both the map panel and the indicator of that state. The
// preview loop indexes it with 0 to 3, so it must keep four entries.
const QStringList PreviewValueTexts = {QStringLiteral("-123,4 j"), QStringLiteral("-123,4 j [!1]"),
                                       QStringLiteral("-123,4 j [!2]"), QStringLiteral("-123,4 j [!c]")};

using Row = TFComponent::ValueRow;

// Both ends are included: Numbered(8, 38, 2, " pt") gives 16 items, from "8 pt" to "38 pt". The
// step must be positive, as zero would never end the loop; a first above last gives an empty list.
QStringList Numbered(int first, int last, int step, const QString &suffix)
{
    QStringList items;
    for (int n = first; n <= last; n += step)
        items.append(QString::number(n) + suffix);
    return items;
}

// The singular form needs its own entry, the rest share the plural. Entry i stands for i + 1
// values, and the nine entries match EditorRows; a longer list would offer more values than there
// are rows.
QStringList ValueCountItems()
{
    QStringList items{QStringLiteral("1 wartość")};
    items += Numbered(2, 9, 1, QStringLiteral(" wartości"));
    return items;
}

// A list the operator can only choose from. It starts on its first entry, so the order of the
// items passed in also decides the starting choice.
QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

// A box that takes typed text as well as suggestions. It is made editable first because lineEdit()
// is null until then. NoInsert keeps Return from adding the typed text to the suggestions.
QComboBox *EditableList(QWidget *parent, const QString &name, int maxLength)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->lineEdit()->setMaxLength(maxLength);
    return list;
}

// The text is set before any limit or validator the caller adds afterwards, so a starting text has
// to fit those by itself. Without a text the field starts empty.
QLineEdit *Edit(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setText(text);
    return edit;
}

// A caption that no other code has to look up can go without an object name; those that are shown,
// hidden or recoloured by name pass one.
QLabel *Caption(QWidget *parent, const QString &text, const QString &name = QString())
{
    auto *label = new QLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Places a per-row control in row r (0..8) of a tab at the given column.
void PlaceInRow(QWidget *control, int row, int left, int width)
{
    // Row 2, for example, lies at 26 + 27 * 2 = 80. The place is fixed in pixels, so it holds only
    // on a page that has no layout of its own.
    control->setGeometry(left, FirstRowTop + RowPitch * row, width, RowHeight);
}

// The column headers of a per-row tab, above the first row.
void PlaceHeaders(QWidget *page, const QList<std::pair<int, QString>> &columns)
{
    // Each left edge has to repeat the one given to PlaceInRow for that column, as nothing else
    // ties a header to its controls.
    for (const auto &[left, text] : columns) {
        QLabel *header = Caption(page, text);
        // No layout sizes these labels, so the width is taken from the text itself. From 4 with a
        // height of 18 the header ends at 22, four pixels above the first row.
        header->setGeometry(left, 4, header->sizeHint().width(), 18);
    }
}

// The row counts from 0 but the text from 1, so row 0 reads "Wartość 1". The name is used as it
// comes; the caller has already added the row number.
QLabel *RowLabel(QWidget *page, const QString &name, int row)
{
    QLabel *label = Caption(page, QStringLiteral("Wartość %1").arg(row + 1), name);
    PlaceInRow(label, row, RowLabelLeft, RowLabelWidth);
    return label;
}

} // namespace

// Only the text role is changed, in a copy of the palette, so the label's other colours stay as
// they were.
void SetLabelColor(QWidget *label, uint32_t bgr)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, BgrColor(bgr));
    label->setPalette(palette);
}

// The Window role is painted only by a widget that fills its own background, so the panel needs
// setAutoFillBackground(true) for this colour to be seen.
void SetPanelColor(QWidget *panel, uint32_t bgr)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, BgrColor(bgr));
    panel->setPalette(palette);
}

ColorButton::ColorButton(QWidget *parent)
    : QPushButton(parent)
{
    // The same size that PlaceInRow asks for with a width of 40, and one that the grid of the
    // visual tab cannot stretch.
    setFixedSize(40, 21);
    // Return in the editor's fields must not open the picker: no colour button is ever the
    // dialog's default button.
    setAutoDefault(false);
    SetColor(0);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

// Setting a colour from code does not emit Picked, so a receiver of that signal hears only of the
// operator's choices. The full 32 bits are kept as given, and the repaint is only scheduled here.
void ColorButton::SetColor(uint32_t bgr)
{
    m_color = bgr;
    update();
}

void ColorButton::paintEvent(QPaintEvent *)
{
    // The style's own button with the colour filling its face: a style's button colour is only a
    // base for its shading, so a button tinted through the palette or a style sheet shows a paler
    // colour than the one held.
    QStylePainter painter(this);
    // The option carries the button's current state, such as pressed or disabled, into the bevel.
    // The bevel is drawn first and the colour over its contents area; in the other order the bevel
    // would cover the colour.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.fillRect(face, BgrColor(m_color));
}

// Runs the modal picker, starting from the colour held, and returns only when it is closed.
void ColorButton::Pick()
{
    // A dialog of the form, placed over it as the form's other dialogs are.
    const QColor chosen = QColorDialog::getColor(BgrColor(m_color), window());
    // A cancelled picker returns an invalid colour. Leaving here keeps the held value whole,
    // including bits above the low 24, and emits nothing.
    if (!chosen.isValid())
        return;
    // Red goes into the lowest byte and blue into the third: red 255, green 128, blue 0 becomes
    // 0x0080FF. The top byte of a picked colour is zero.
    SetColor(static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
             static_cast<uint32_t>(chosen.blue()) << 16);
    // Emitted after the store, so a receiver that calls Color() reads the new value. Confirming
    // the colour already held emits it too.
    Q_EMIT Picked();
}

// Builds in a strict order: top controls, tab pages, buttons, layouts, then the handlers and the
// first run of those that set visibility. The control pointers have no initial values, so nothing
// may read one before the step that creates it.
TFComponent::TFComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj urządzenie..."), QSize(540, 679))
{
    setObjectName(QStringLiteral("FComponent"));
    // The form's own size of the program's font, for which its tabs and columns were laid out.
    QFont formFont;
    formFont.setPointSize(8);
    setFont(formFont);
    BuildTopControls();
    PageControl1 = NamedControl<QTabWidget>(this, QStringLiteral("PageControl1"));
    UseNarrowTabs(PageControl1);
    TabSheet1 = BuildGeneralPage();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Ogólne"));
    PageControl1->addTab(BuildCommunicationPage(), QStringLiteral("Komunikacja"));
    PageControl1->addTab(BuildAlarmPage(), QStringLiteral("Alarmy"));
    PageControl1->addTab(BuildVisualPage(), QStringLiteral("Wizualizacja"));
    PageControl1->addTab(BuildIndicatorPage(), QStringLiteral("Wskaźniki"));
    PageControl1->addTab(BuildScalingPage(), QStringLiteral("Skalowanie"));
    PageControl1->addTab(BuildCorrectionPage(), QStringLiteral("Korekcja"));
    // This page has to be built last, because BuildLimitPage also gathers each row's controls from
    // the other pages into one list.
    PageControl1->addTab(BuildLimitPage(), QStringLiteral("Wartości graniczne"));

    ErrorLabel = BoldLabel(this, QStringLiteral("ErrorLabel"), QString());
    SetLabelColor(ErrorLabel, WarningTextColor);
    // Hidden until there is something to report; a hidden widget takes no room in the button row.
    ErrorLabel->setVisible(false);
    BitBtn1 = DialogButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Zapisz jako szablon"));
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    CancelButton->setStyleSheet(QStringLiteral("color: #800000;"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));
    OkButton->setStyleSheet(QStringLiteral("color: #008000;"));
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Zastosujdowsztstkich1 = PopupMenu->addAction(QStringLiteral("Zastosuj do wszystkich"));
    Zastosujdowsztstkich1->setObjectName(QStringLiteral("Zastosujdowsztstkich1"));

    auto *top = new QGridLayout;
    top->addWidget(Caption(this, QStringLiteral("Nazwa / Komentrz")), 0, 0);
    top->addWidget(ComponentName, 0, 1);
    top->addWidget(ComponentComent, 0, 2, 1, 2);
    // Each entry is one grid row: label and control on the left, label and control on the right.
    // The pointers are copied here, so BuildTopControls must already have run.
    const QList<std::tuple<QWidget *, QWidget *, QWidget *, QWidget *>> pairs = {
        {Caption(this, QStringLiteral("Liczba wartości")), ComponentValueCount,
         Caption(this, QStringLiteral("Grupa/podgrupa")), ComponentGroupSubGroup},
        {Caption(this, QStringLiteral("Protokół")), ComponentProtocol, label_tb, ByteOrder},
        {Caption(this, QStringLiteral("Slot transmisji")), ComponentSlot, label_tr, RegisterOrder},
        {ComponentIPLabel, ComponentIP, ComponentPortLabel, ComponentPort},
        {Label9, ComponentAddress, Caption(this, QStringLiteral("Timeout [ms] x 10")), ComponentTimeout},
        {Caption(this, QStringLiteral("Liczba powtórzeń")), ComponentRepeat, nullptr, nullptr},
    };
    // Grid row 0 holds the name and comment, hence i + 1: the address and port entry, index 3,
    // lands in grid row 4.
    for (int i = 0; i < pairs.size(); ++i) {
        const auto &[l1, c1, l2, c2] = pairs[i];
        top->addWidget(l1, i + 1, 0);
        top->addWidget(c1, i + 1, 1);
        // A null second label marks a row with an empty right half. Label and control have to be
        // given or left out together, since only the label is tested.
        if (l2) {
            top->addWidget(l2, i + 1, 2);
            top->addWidget(c2, i + 1, 3);
        }
    }
    // The two control columns share the spare width equally, while the caption columns keep to
    // their texts.
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ErrorLabel);
    // The stretch holds the message at the left edge and the buttons at the right, whether or not
    // the message is shown.
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    // Narrow margins: the eight tabs need nearly the whole width of the form.
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    // The stretch factor gives the tabs the spare height, so the top fields and the buttons keep
    // theirs.
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // Comes after the last control is created and before the first values are filled in. From here
    // on a change made from code can set off a connected handler just as an operator's change
    // does.
    ConnectHandlers();

    // The form's creation: the fields' capacities, one row shown, the suggestion lists.
    ComponentName->setMaxLength(30);
    ComponentComent->setMaxLength(256);
    ComponentIP->setMaxLength(15);
    // Called directly because the list already stands on its first entry and so sends no change
    // signal. That entry means one value, which leaves only the first row showing.
    ComponentValueCountChange();
    // Clearing an editable box also empties its text, and the selection after the refill puts the
    // first suggestion back into it. Hidden rows are filled as well, so they are ready when the
    // value count is raised.
    for (Row &row : Rows) {
        row.Name->clear();
        row.Name->addItems(PredefinedValueNames);
        row.Name->setCurrentIndex(0);
        row.Unit->clear();
        row.Unit->addItems(PredefinedUnits);
        row.Unit->setCurrentIndex(0);
    }
    // As with the value count, the starting entries send no signal. These two calls bring the
    // visibility of the address, port and Modbus settings in line with "COM Slot 1" and "Modbus
    // RTU".
    ComponentSlotChange();
    ComponentProtocolChange();
}

// Creates the controls above the tabs without placing them; the constructor puts them into its
// grid afterwards. The group list stays empty here, unlike the others.
void TFComponent::BuildTopControls()
{
    ComponentName = Edit(this, QStringLiteral("ComponentName"));
    ComponentComent = Edit(this, QStringLiteral("ComponentComent"));
    ComponentValueCount = List(this, QStringLiteral("ComponentValueCount"), ValueCountItems());
    ComponentGroupSubGroup = NamedControl<QComboBox>(this, QStringLiteral("ComponentGroupSubGroup"));
    // Long group names must not widen the form.
    ComponentGroupSubGroup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this size policy the width comes from 12 characters and not from the longest entry.
    ComponentGroupSubGroup->setMinimumContentsLength(12);
    ComponentProtocol = List(this, QStringLiteral("ComponentProtocol"),
                             {QStringLiteral("Modbus RTU"), QStringLiteral("Modbus ASCII"), QStringLiteral("Modbus TCP")});
    // Byte order and register order offer the same two choices, normal first, so one list serves
    // both boxes.
    const QStringList orders = {QStringLiteral("Standadowa"), QStringLiteral("Odwrócona")};
    ByteOrder = List(this, QStringLiteral("tb"), orders);
    RegisterOrder = List(this, QStringLiteral("tr"), orders);
    label_tb = Caption(this, QStringLiteral("Dane (kolejność bajtów)"), QStringLiteral("label_tb"));
    label_tr = Caption(this, QStringLiteral("Dane (kolejność rejestrów)"), QStringLiteral("label_tr"));
    // Numbered gives "1" to "5" and the loop turns them into "COM Slot 1" to "COM Slot 5", indexes
    // 0 to 4; the Ethernet slot follows at index 5. A variable named slots compiles only with Qt's
    // lower-case keyword macros switched off, as by QT_NO_KEYWORDS.
    QStringList slots = Numbered(1, 5, 1, QString());
    for (QString &slot : slots)
        slot.prepend(QStringLiteral("COM Slot "));
    slots.append(QStringLiteral("ETH Slot"));
    ComponentSlot = List(this, QStringLiteral("ComponentSlot"), slots);
    ComponentIP = Edit(this, QStringLiteral("ComponentIP"));
    ComponentIPLabel = Caption(this, QStringLiteral("Adres IP urządzenia"), QStringLiteral("ComponentIPLabel"));
    ComponentPort = Edit(this, QStringLiteral("ComponentPort"));
    ComponentPort->setMaxLength(5);
    // Only digits can be typed, but the pattern also accepts an empty field, and five digits reach
    // 99999. The upper limit of a port number, 65535, is therefore not enforced by the field
    // itself.
    ComponentPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    ComponentPortLabel = Caption(this, QStringLiteral("Port"), QStringLiteral("ComponentPortLabel"));
    // The prompt takes index 0, so the index of every other entry equals its address: index 17 is
    // address 17 and the last, 255, is address 255. Index 0 means that no address has been chosen.
    ComponentAddress = List(this, QStringLiteral("ComponentAddress"),
                            QStringList{QStringLiteral("~wybierz~")} + Numbered(1, 255, 1, QString()));
    Label9 = Caption(this, QStringLiteral("Adres urządzenia"), QStringLiteral("Label9"));
    ComponentTimeout = Edit(this, QStringLiteral("ComponentTimeout"));
    // The caption gives the unit as ten milliseconds, so 100 stands for 1000 ms. The field limits
    // the length only, not the kind of characters.
    ComponentTimeout->setMaxLength(4);
    // The list starts at 0, so the index is the number of repeats itself.
    ComponentRepeat = List(this, QStringLiteral("ComponentRepeat"), Numbered(0, 9, 1, QString()));
}

// The page is created without a parent and belongs to the tab widget once addTab takes it. Like
// the other per-row pages, it counts rows from 0 in Rows but from 1 in the object names:
// Rows[0].Unit is "ComponentUnit1".
QWidget *TFComponent::BuildGeneralPage()
{
    auto *page = new QWidget;
    // The last header stands over three columns, the chart's colour, width and line type at 340,
    // 385 and 450.
    PlaceHeaders(page, {{70, QStringLiteral("Nazwa")}, {185, QStringLiteral("Jednostka")},
                        {250, QStringLiteral("Kropka dziesiętna")}, {340, QStringLiteral("Wykres")}});
    for (int r = 0; r < EditorRows; ++r) {
        // A reference is needed here: the pointers stored through it must end up in Rows, not in a
        // copy.
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.NameLabel = RowLabel(page, QStringLiteral("ComponentNameLabel") + n, r);
        row.Name = EditableList(page, QStringLiteral("ComponentName") + n, 30);
        PlaceInRow(row.Name, r, 70, 110);
        row.Unit = EditableList(page, QStringLiteral("ComponentUnit") + n, 10);
        PlaceInRow(row.Unit, r, 185, 60);
        // The index equals the number of decimals, 0 to 5.
        row.Dot = List(page, QStringLiteral("ComponentDot") + n, Numbered(0, 5, 1, QString()));
        PlaceInRow(row.Dot, r, 250, 45);
        row.ChartColor = NamedControl<ColorButton>(page, QStringLiteral("ButtonColor") + n);
        PlaceInRow(row.ChartColor, r, 340, 40);
        // Here the index is one less than the width: index 0 is "1 px".
        row.ChartWidth = List(page, QStringLiteral("ChartWidth") + n, Numbered(1, 9, 1, QStringLiteral(" px")));
        PlaceInRow(row.ChartWidth, r, 385, 60);
        // The entries draw the line types with characters: solid, dotted, dashed and dash-dot.
        row.ChartType = List(page, QStringLiteral("ChartType") + n,
                             {QStringLiteral("____"), QStringLiteral("......"), QStringLiteral("_ _ _"),
                              QStringLiteral("_ . _")});
        PlaceInRow(row.ChartType, r, 450, 65);
    }
    return page;
}

// The headers, labels and fields are all children of the ModbusGroup frame, so hiding that one
// frame empties the tab.
QWidget *TFComponent::BuildCommunicationPage()
{
    auto *page = new QWidget;
    ModbusGroup = NamedControl<QFrame>(page, QStringLiteral("ModbusGroup"));
    // The height covers all nine rows and a margin: 26 + 27 * 9 + 10 = 279. The frame sits at the
    // page's corner, so row positions inside it match those on the other tabs.
    ModbusGroup->setGeometry(0, 0, 520, FirstRowTop + RowPitch * EditorRows + 10);
    PlaceHeaders(ModbusGroup, {{70, QStringLiteral("Typ zmiennej")}, {185, QStringLiteral("Funkcja")},
                               {360, QStringLiteral("Adres rejestru")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ModbusLabel = RowLabel(ModbusGroup, QStringLiteral("modbus_val_label") + n, r);
        // The first two types are 16 bits wide and fit one register. The last three are 32 bits
        // wide and span two, which is where the register order chosen above the tabs matters.
        row.ModbusType = List(ModbusGroup, QStringLiteral("modbus_val_type") + n,
                              {QStringLiteral("WORD (+)"), QStringLiteral("INT (+/-)"), QStringLiteral("DWORD (+)"),
                               QStringLiteral("DINT (+/-)"), QStringLiteral("REAL (+/-)")});
        PlaceInRow(row.ModbusType, r, 70, 110);
        // The index is not the function code: index 0 stands for 0x03 and index 1 for 0x04.
        row.ModbusFunction = List(ModbusGroup, QStringLiteral("modbus_val_func") + n,
                                  {QStringLiteral("Holding Register (0x03)"), QStringLiteral("Input Register (0x04)")});
        PlaceInRow(row.ModbusFunction, r, 185, 170);
        row.ModbusRegister = Edit(ModbusGroup, QStringLiteral("modbus_val_reg") + n, QStringLiteral("0"));
        PlaceInRow(row.ModbusRegister, r, 360, 70);
    }
    return page;
}

QWidget *TFComponent::BuildAlarmPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Próg dolny")}, {140, QStringLiteral("Histereza")},
                        {210, QStringLiteral("Próg górny")}, {285, QStringLiteral("Próg dolny")},
                        {355, QStringLiteral("Histereza")}, {425, QStringLiteral("Próg górny")}});
    // These are the left edges of the headers above. Three columns belong to the first alarm and
    // three to the second, with a wider gap between the groups.
    const int columns[6] = {70, 140, 210, 285, 355, 425};
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.AlarmLabel = RowLabel(page, QStringLiteral("al_label") + n, r);
        // Holding the addresses of the row's pointers lets one loop create the fields and store
        // them. This table, the prefixes and the columns must keep the same order: for row 0, c =
        // 4 creates "al2_hist1" at 355 and stores it in Al2Hist.
        QLineEdit **edits[6] = {&row.Al1Lo, &row.Al1Hist, &row.Al1Hi, &row.Al2Lo, &row.Al2Hist, &row.Al2Hi};
        const char *prefixes[6] = {"al1_lo", "al1_hist", "al1_hi", "al2_lo", "al2_hist", "al2_hi"};
        for (int c = 0; c < 6; ++c) {
            *edits[c] = Edit(page, QLatin1String(prefixes[c]) + n, QStringLiteral("0"));
            PlaceInRow(*edits[c], r, columns[c], 65);
        }
    }
    a1 = Caption(page, QStringLiteral("Alarm I"), QStringLiteral("a1"));
    a2 = Caption(page, QStringLiteral("Alarm II"), QStringLiteral("a2"));
    for (QLabel *caption : {a1, a2}) {
        caption->setAlignment(Qt::AlignCenter);
        caption->setFrameShape(QFrame::Panel);
    }
    // The top, 26 + 21 + 7 = 54, lies just under the first row, the right place while one value is
    // shown. ComponentValueCountChange moves the captions when more rows appear. Each is 205 wide
    // to span its three columns, 70 to 275 and 285 to 490.
    a1->setGeometry(70, FirstRowTop + RowHeight + 7, 205, 18);
    a2->setGeometry(285, FirstRowTop + RowHeight + 7, 205, 18);
    return page;
}

// The settings here belong to the whole device and not to one value, so this tab uses layouts in
// place of the fixed row grid.
QWidget *TFComponent::BuildVisualPage()
{
    auto *page = new QWidget;
    ComponentSize = List(page, QStringLiteral("ComponentSize"),
                         {QStringLiteral("Mały (wartości, jednostki)"),
                          QStringLiteral("Średni (nazwa urządzenia, krótka nazwa wartości, wartość, jednostka)"),
                          QStringLiteral("Duży (nazwa urządzenia, nazwa wartości, wartośći, jednostka)")});
    // The longest item would widen the form; the open list shows the items whole.
    ComponentSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComponentSize->setMinimumContentsLength(20);
    ComponentSize->view()->setMinimumWidth(ComponentSize->view()->sizeHintForColumn(0) + 8);
    // Index i stands for 8 + 2 * i points, so index 2 is 12 pt.
    FontSize = List(page, QStringLiteral("FontSize"), Numbered(8, 38, 2, QStringLiteral(" pt")));
    // Index i stands for 60 + 10 * i pixels, so index 14 is 200 px.
    PanelWidth = List(page, QStringLiteral("PanelWidth"), Numbered(60, 600, 10, QStringLiteral(" px")));

    // States run across from column 2 and coloured elements run down from row 1; the first two
    // columns say where and what the colour applies to. StateColors[2][3], the indicator value in
    // alarm II, is therefore at row 4, column 4.
    auto *colors = new QGridLayout;
    const QStringList states = {"[Normalny]", "[Alarm I]", "[Alarm II]", "[Alarm komunikacja]"};
    const QStringList places = {"[Mapa]", "[Mapa]", "[Mapa]", "[Wskaźniki]"};
    const QStringList elements = {"Panel", "Opisy", "Wartości", "Wartości"};
    for (int state = 0; state < 4; ++state)
        colors->addWidget(Caption(page, states[state]), 0, state + 2);
    for (int c = 0; c < 4; ++c) {
        colors->addWidget(Caption(page, places[c]), c + 1, 0);
        colors->addWidget(Caption(page, elements[c]), c + 1, 1);
        for (int state = 0; state < 4; ++state) {
            StateColors[state][c] = NamedControl<ColorButton>(page, StateColorNames[state][c]);
            colors->addWidget(StateColors[state][c], c + 1, state + 2);
        }
    }

    // The states run across again, here from column 0. Row 2 holds the map panels and row 4 the
    // indicators, each under its own caption.
    auto *preview = new QGridLayout;
    preview->addWidget(Caption(page, QStringLiteral("Podgląd")), 0, 0);
    preview->addWidget(Caption(page, QStringLiteral("[Panel na mapie]")), 1, 0);
    preview->addWidget(Caption(page, QStringLiteral("[Wskaźniki]")), 3, 0);
    for (int state = 0; state < 4; ++state) {
        const QString n = QString::number(state + 1);
        StatePreview &p = Preview[state];
        p.Panel = NamedControl<QFrame>(page, QStringLiteral("Panel") + n);
        // Without this the frame would not paint the colour that SetPanelColor gives it. The grey
        // set next is only a starting colour.
        p.Panel->setAutoFillBackground(true);
        SetPanelColor(p.Panel, 0xC0C0C0);
        // The three labels are children of the panel and so appear on its colour, while the
        // indicator label belongs to the page and stands outside it.
        p.Nazwa = Caption(p.Panel, QStringLiteral("Nazwa"), QStringLiteral("Nazwa") + n);
        p.Opis = Caption(p.Panel, QStringLiteral("Opis: "), QStringLiteral("Opis") + n);
        p.Wartosc = Caption(p.Panel, PreviewValueTexts[state], QStringLiteral("Wartosc") + n);
        auto *inside = new QVBoxLayout(p.Panel);
        inside->addWidget(p.Nazwa);
        inside->addWidget(p.Opis);
        inside->addWidget(p.Wartosc);
        p.Wskaznik = Caption(page, PreviewValueTexts[state], QStringLiteral("Wskaznik") + n);
        preview->addWidget(p.Panel, 2, state);
        preview->addWidget(p.Wskaznik, 4, state);
    }

    // The grids built above have no parent until they are added here, and the order of adding is
    // their order down the page. The closing stretch keeps them together at the top.
    auto *layout = new QVBoxLayout(page);
    auto *form = new QGridLayout;
    form->addWidget(Caption(page, QStringLiteral("Typ wyświetlania")), 0, 0);
    form->addWidget(ComponentSize, 0, 1, 1, 2);
    form->addWidget(Caption(page, QStringLiteral("Czcionka | Szerokość panelu")), 1, 0);
    form->addWidget(FontSize, 1, 1);
    form->addWidget(PanelWidth, 1, 2);
    layout->addLayout(form);
    layout->addLayout(colors);
    layout->addLayout(preview);
    layout->addStretch(1);
    return page;
}

QWidget *TFComponent::BuildIndicatorPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Pokaż Wskaźnik")}, {160, QStringLiteral("Nr wiersza")},
                        {240, QStringLiteral("Nr kolumny")}});
    // One validator serves every row and column field and is owned by the page. With the length
    // limit of 3 it allows 0 to 999, and also an empty field.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), page);
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ShowLabel = RowLabel(page, QStringLiteral("als_label") + n, r);
        // "NIE" (no) comes first, so the index works as a flag: 0 is off and 1 is on.
        row.ShowEnable = List(page, QStringLiteral("show_enable") + n, {QStringLiteral("NIE"), QStringLiteral("TAK")});
        PlaceInRow(row.ShowEnable, r, 70, 80);
        row.ShowR = Edit(page, QStringLiteral("show_r") + n, QStringLiteral("0"));
        PlaceInRow(row.ShowR, r, 160, 70);
        row.ShowC = Edit(page, QStringLiteral("show_c") + n, QStringLiteral("0"));
        PlaceInRow(row.ShowC, r, 240, 70);
        for (QLineEdit *edit : {row.ShowR, row.ShowC}) {
            edit->setMaxLength(3);
            edit->setValidator(digits);
        }
    }
    QLabel *note = Caption(page, QStringLiteral("UWAGA:  Wartość 0 w polu \"Nr wiersza\" oraz \"Nr kolumny\" "
                                                "powoduje ustawienia wskaźnika w miejscu domyślnym."));
    note->setWordWrap(true);
    // The top is 26 + 27 * 9 + 10 = 279, clear of the ninth row, which ends at 263. The note stays
    // there however many rows are shown.
    note->setGeometry(RowLabelLeft, FirstRowTop + RowPitch * EditorRows + 10, 500, 36);
    return page;
}

QWidget *TFComponent::BuildScalingPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{95, QStringLiteral("Wejście MIN")}, {180, QStringLiteral("Wejście MAX")},
                        {265, QStringLiteral("Wyjście MIN")}, {350, QStringLiteral("Wyjście MAX")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ScaleLabel = RowLabel(page, QStringLiteral("scale_l") + n, r);
        row.ScaleEn = NamedControl<QCheckBox>(page, QStringLiteral("scale_en") + n);
        PlaceInRow(row.ScaleEn, r, 70, 20);
        // The same scheme as on the alarm tab: fields and prefixes are matched by position, and 95
        // + 85 * c gives 95, 180, 265 and 350, the left edges of the headers.
        QLineEdit **edits[4] = {&row.InMin, &row.InMax, &row.OutMin, &row.OutMax};
        const char *prefixes[4] = {"in_min", "in_max", "out_min", "out_max"};
        for (int c = 0; c < 4; ++c) {
            *edits[c] = Edit(page, QLatin1String(prefixes[c]) + n, QStringLiteral("0"));
            PlaceInRow(*edits[c], r, 95 + 85 * c, 80);
        }
    }
    return page;
}

QWidget *TFComponent::BuildCorrectionPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Operacja")}, {305, QStringLiteral("Współczynnik korekcyjny")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.CorectLabel = RowLabel(page, QStringLiteral("CorectLabel") + n, r);
        row.CorectType = List(page, QStringLiteral("CorectType") + n,
                              {QStringLiteral("brak korekcji"), QStringLiteral("Wartość + współczynnik korekcyjny"),
                               QStringLiteral("Wartość - współczynnik korekcyjny"),
                               QStringLiteral("Wartość * współczynnik korekcyjny"),
                               QStringLiteral("Wartość / współczynnik korekcyjny")});
        PlaceInRow(row.CorectType, r, 70, 230);
        row.CorectCoeff = Edit(page, QStringLiteral("CorectCoeff") + n, QStringLiteral("0"));
        // Matches the list's first entry, "brak korekcji" (no correction), which uses no
        // coefficient. CorectTypeChange sets the field's state once another operation is chosen.
        row.CorectCoeff->setEnabled(false);
        PlaceInRow(row.CorectCoeff, r, 305, 90);
    }
    return page;
}

// Besides its own fields, this page completes each row by filling its list of controls.
QWidget *TFComponent::BuildLimitPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{95, QStringLiteral("Wartość MIN")}, {190, QStringLiteral("Wartość MAX")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.LimitLabel = RowLabel(page, QStringLiteral("trh_label_") + n, r);
        row.LimitEn = NamedControl<QCheckBox>(page, QStringLiteral("trh_en_") + n);
        PlaceInRow(row.LimitEn, r, 70, 20);
        row.LimitLo = Edit(page, QStringLiteral("trh_lo_") + n, QStringLiteral("0"));
        PlaceInRow(row.LimitLo, r, 95, 90);
        row.LimitHi = Edit(page, QStringLiteral("trh_hi_") + n, QStringLiteral("0"));
        PlaceInRow(row.LimitHi, r, 190, 90);

        // The pointers are copied by value, so those from the other pages must be set by now. A
        // control added to a row also has to be added here, or it would not be shown and hidden
        // with the row. Column headers are left out, as they belong to no single row.
        row.all = {row.Name,       row.NameLabel,   row.Unit,      row.Dot,       row.ModbusLabel, row.ModbusType,
                   row.ModbusFunction, row.ModbusRegister, row.AlarmLabel, row.Al1Lo, row.Al1Hist,  row.Al1Hi,
                   row.Al2Lo,      row.Al2Hist,     row.Al2Hi,     row.ScaleLabel, row.ScaleEn,    row.InMin,
                   row.InMax,      row.OutMin,      row.OutMax,    row.CorectLabel, row.CorectType, row.CorectCoeff,
                   row.ShowLabel,  row.ShowEnable,  row.ShowR,     row.ShowC,     row.ChartColor,  row.ChartType,
                   row.ChartWidth, row.LimitLabel,  row.LimitEn,   row.LimitLo,   row.LimitHi};
    }
    return page;
}

} // namespace zorva
