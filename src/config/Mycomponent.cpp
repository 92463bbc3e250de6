#include "config/Mycomponent.h"

#include "platform/FormControls.h"
#include "platform/Memo.h"
#include "views/ComponentPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zorva {

namespace {

const QStringList StateColorNames[4] = {
    {"ComponentColorNormal", "ComponentFontColorNormal", "ComponentValueColorNormal", "ComponentShowColorNormal"},
    {"ComponentColorAlarm1", "ComponentFontColorAlarm1", "ComponentValueColorAlarm1", "ComponentShowColorAlarm1"},
    {"ComponentColorAlarm2", "ComponentFontColorAlarm2", "ComponentValueColorAlarm2", "ComponentShowColorAlarm2"},
    {"ComponentColorAlarmCom", "ComponentFontColorAlarmCom", "ComponentValueColorAlarmCom", "ComponentShowColorAlarmCom"},
};
const QStringList StateCaptions = {"Normalny", "Alarm I", "Alarm II", "Alarm komunikacji"};
const QStringList ColorCaptions = {"Panel", "Opis", "Wartość (mapa)", "Wartość (wskaźnik)"};

QStringList Numbered(int first, int last, int step, const QString &suffix)
{
    QStringList items;
    for (int n = first; n <= last; n += step)
        items.append(QString::number(n) + suffix);
    return items;
}

QStringList ValueCountItems()
{
    QStringList items{QStringLiteral("1 wartość")};
    items += Numbered(2, 9, 1, QStringLiteral(" wartości"));
    return items;
}

QStringList AddressItems()
{
    return QStringList{QStringLiteral("~wybierz~")} + Numbered(1, 255, 1, QString());
}

QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

QComboBox *EditableList(QWidget *parent, const QString &name, int maxLength)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->lineEdit()->setMaxLength(maxLength);
    return list;
}

QLineEdit *Edit(QWidget *parent, const QString &name, int width = 0)
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

} // namespace

ColorButton::ColorButton(QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(40, 22);
    SetColor(0);
}

void ColorButton::SetColor(uint32_t bgr)
{
    m_color = bgr & 0xFFFFFF;
    setStyleSheet(QStringLiteral("background-color: %1;").arg(BgrColor(m_color).name()));
}

TFComponent::TFComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj urządzenie..."), QSize(540, 679))
{
    setObjectName(QStringLiteral("FComponent"));
    ErrorLabel = NamedControl<QLabel>(this, QStringLiteral("ErrorLabel"));
    ErrorLabel->setVisible(false);
    PageControl1 = NamedControl<QTabWidget>(this, QStringLiteral("PageControl1"));
    TabSheet1 = BuildGeneralPage();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Ogólne"));
    PageControl1->addTab(BuildValuesPage(), QStringLiteral("Wartości"));
    BitBtn1 = DialogButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Zapisz jako szablon"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ErrorLabel);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // Only the user's choice runs a handler, as on the original forms; the program's own
    // selections run them where it needs them.
    connect(ComponentValueCount, &QComboBox::activated, this, [this] { ComponentValueCountChange(); });
    connect(ComponentSlot, &QComboBox::activated, this, [this] { ComponentSlotChange(); });
    connect(ComponentProtocol, &QComboBox::activated, this, [this] { ComponentProtocolChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    for (int r = 0; r < EditorRows; ++r) {
        connect(Rows[r].CorectType, &QComboBox::activated, this, [this, r] { CorectTypeChange(r); });
        connect(Rows[r].ScaleEn, &QCheckBox::clicked, this, [this, r] { ScaleEnClick(r); });
    }
    ComponentValueCountChange();
    ComponentSlotChange();
    ComponentProtocolChange();
}

QWidget *TFComponent::BuildGeneralPage()
{
    auto *page = new QWidget;
    ComponentName = Edit(page, QStringLiteral("ComponentName"));
    ComponentName->setMaxLength(30);
    ComponentValueCount = List(page, QStringLiteral("ComponentValueCount"), ValueCountItems());
    ComponentGroupSubGroup = NamedControl<QComboBox>(page, QStringLiteral("ComponentGroupSubGroup"));
    ComponentSize = List(page, QStringLiteral("ComponentSize"),
                         {QStringLiteral("Mały (wartości, jednostki)"),
                          QStringLiteral("Średni (nazwa urządzenia, krótka nazwa wartości, wartość, jednostka)"),
                          QStringLiteral("Duży (nazwa urządzenia, nazwa wartości, wartośći, jednostka)")});
    FontSize = List(page, QStringLiteral("FontSize"), Numbered(8, 38, 2, QStringLiteral(" pt")));
    PanelWidth = List(page, QStringLiteral("PanelWidth"), Numbered(60, 600, 10, QStringLiteral(" px")));
    ComponentProtocol = List(page, QStringLiteral("ComponentProtocol"),
                             {QStringLiteral("Modbus RTU"), QStringLiteral("Modbus ASCII"), QStringLiteral("Modbus TCP")});
    QStringList slots = Numbered(1, 5, 1, QString());
    for (QString &slot : slots)
        slot.prepend(QStringLiteral("COM Slot "));
    slots.append(QStringLiteral("ETH Slot"));
    ComponentSlot = List(page, QStringLiteral("ComponentSlot"), slots);
    ComponentIP = Edit(page, QStringLiteral("ComponentIP"));
    ComponentIP->setMaxLength(15);
    ComponentPort = Edit(page, QStringLiteral("ComponentPort"));
    ComponentTimeout = Edit(page, QStringLiteral("ComponentTimeout"));
    LabelIP = new QLabel(QStringLiteral("Adres IP:"), page);
    LabelIP->setObjectName(QStringLiteral("LabelIP"));
    LabelPort = new QLabel(QStringLiteral("Port:"), page);
    LabelPort->setObjectName(QStringLiteral("LabelPort"));

    ModbusGroup = NamedControl<QGroupBox>(page, QStringLiteral("ModbusGroup"));
    ModbusGroup->setTitle(QStringLiteral("Modbus"));
    ComponentAddress = List(ModbusGroup, QStringLiteral("ComponentAddress"), AddressItems());
    ComponentRepeat = List(ModbusGroup, QStringLiteral("ComponentRepeat"), Numbered(0, 9, 1, QString()));
    auto *modbus = new QFormLayout(ModbusGroup);
    modbus->addRow(QStringLiteral("Adres urządzenia:"), ComponentAddress);
    modbus->addRow(QStringLiteral("Powtórzenia:"), ComponentRepeat);
    const QStringList orders = {QStringLiteral("Standadowa"), QStringLiteral("Odwrócona")};
    ByteOrder = List(page, QStringLiteral("tb"), orders);
    RegisterOrder = List(page, QStringLiteral("tr"), orders);
    LabelByte = new QLabel(QStringLiteral("Kolejność bajtów:"), page);
    LabelByte->setObjectName(QStringLiteral("LabelByte"));
    LabelRegister = new QLabel(QStringLiteral("Kolejność rejestrów:"), page);
    LabelRegister->setObjectName(QStringLiteral("LabelRegister"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nazwa urządzenia:"), ComponentName);
    form->addRow(QStringLiteral("Liczba wartości:"), ComponentValueCount);
    form->addRow(QStringLiteral("Grupa/Podgrupa:"), ComponentGroupSubGroup);
    form->addRow(QStringLiteral("Rodzaj panelu:"), ComponentSize);
    form->addRow(QStringLiteral("Wielkość czcionki:"), FontSize);
    form->addRow(QStringLiteral("Szerokość panelu:"), PanelWidth);
    form->addRow(QStringLiteral("Protokół:"), ComponentProtocol);
    form->addRow(QStringLiteral("Slot:"), ComponentSlot);
    form->addRow(LabelIP, ComponentIP);
    form->addRow(LabelPort, ComponentPort);
    form->addRow(QStringLiteral("Czas oczekiwania [x 10 ms]:"), ComponentTimeout);
    form->addRow(ModbusGroup);
    form->addRow(LabelByte, ByteOrder);
    form->addRow(LabelRegister, RegisterOrder);

    auto *colors = new QGridLayout;
    for (int c = 0; c < 4; ++c)
        colors->addWidget(new QLabel(ColorCaptions[c], page), 0, c + 1);
    for (int state = 0; state < 4; ++state) {
        colors->addWidget(new QLabel(StateCaptions[state], page), state + 1, 0);
        for (int c = 0; c < 4; ++c) {
            StateColors[state][c] = NamedControl<ColorButton>(page, StateColorNames[state][c]);
            colors->addWidget(StateColors[state][c], state + 1, c + 1);
        }
    }

    ComponentComent = NamedControl<Memo>(page, QStringLiteral("ComponentComent"));
    ComponentComent->SetMaxLength(256);
    ComponentComent->setMaximumHeight(70);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(colors);
    layout->addWidget(new QLabel(QStringLiteral("Komentarz:"), page));
    layout->addWidget(ComponentComent);
    layout->addStretch(1);
    return page;
}

QWidget *TFComponent::BuildValuesPage()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    const QStringList headers = {"", "Nazwa", "Jednostka", "Miejsca po przecinku", "Kolor", "Grubość", "Styl",
                                 "Typ danych", "Funkcja", "Rejestr", "Alarm I LO", "Histereza I", "Alarm I HI",
                                 "Alarm II LO", "Histereza II", "Alarm II HI", "Korekcja", "Współczynnik",
                                 "Wskaźnik", "Wiersz", "Kolumna", "Skalowanie", "We min", "We max", "Wy min",
                                 "Wy max", "Zakres", "Zakres LO", "Zakres HI"};
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(new QLabel(headers[c], content), 0, c);

    for (int r = 0; r < EditorRows; ++r) {
        ValueRow &row = Rows[r];
        const QString n = QString::number(r + 1);
        const auto name = [&n](const char *prefix) { return QLatin1String(prefix) + n; };
        row.Name = EditableList(content, name("ComponentName"), 30);
        row.Unit = EditableList(content, name("ComponentUnit"), 10);
        row.Dot = List(content, name("ComponentDot"), Numbered(0, 5, 1, QString()));
        row.ChartColor = NamedControl<ColorButton>(content, name("ButtonColor"));
        row.ChartWidth = List(content, name("ChartWidth"), Numbered(1, 9, 1, QStringLiteral(" px")));
        row.ChartType = List(content, name("ChartType"),
                             {QStringLiteral("____"), QStringLiteral("......"), QStringLiteral("_ _ _"),
                              QStringLiteral("_ . _")});
        row.ModbusType = List(content, name("modbus_val_type"),
                              {QStringLiteral("WORD (+)"), QStringLiteral("INT (+/-)"), QStringLiteral("DWORD (+)"),
                               QStringLiteral("DINT (+/-)"), QStringLiteral("REAL (+/-)")});
        row.ModbusFunction = List(content, name("modbus_val_func"),
                                  {QStringLiteral("Holding Register (0x03)"), QStringLiteral("Input Register (0x04)")});
        row.ModbusRegister = Edit(content, name("modbus_val_reg"), 60);
        row.Al1Lo = Edit(content, name("al1_lo"), 60);
        row.Al1Hist = Edit(content, name("al1_hist"), 60);
        row.Al1Hi = Edit(content, name("al1_hi"), 60);
        row.Al2Lo = Edit(content, name("al2_lo"), 60);
        row.Al2Hist = Edit(content, name("al2_hist"), 60);
        row.Al2Hi = Edit(content, name("al2_hi"), 60);
        row.CorectType = List(content, name("CorectType"),
                              {QStringLiteral("brak korekcji"), QStringLiteral("Wartość + współczynnik korekcyjny"),
                               QStringLiteral("Wartość - współczynnik korekcyjny"),
                               QStringLiteral("Wartość * współczynnik korekcyjny"),
                               QStringLiteral("Wartość / współczynnik korekcyjny")});
        row.CorectCoeff = Edit(content, name("CorectCoeff"), 60);
        row.ShowEnable = List(content, name("show_enable"), {QStringLiteral("NIE"), QStringLiteral("TAK")});
        row.ShowR = Edit(content, name("show_r"), 40);
        row.ShowC = Edit(content, name("show_c"), 40);
        row.ScaleEn = NamedControl<QCheckBox>(content, name("scale_en"));
        row.InMin = Edit(content, name("in_min"), 60);
        row.InMax = Edit(content, name("in_max"), 60);
        row.OutMin = Edit(content, name("out_min"), 60);
        row.OutMax = Edit(content, name("out_max"), 60);
        row.LimitEn = NamedControl<QCheckBox>(content, name("trh_en_"));
        row.LimitLo = Edit(content, name("trh_lo_"), 60);
        row.LimitHi = Edit(content, name("trh_hi_"), 60);

        row.all = {new QLabel(n, content), row.Name, row.Unit, row.Dot, row.ChartColor, row.ChartWidth,
                   row.ChartType, row.ModbusType, row.ModbusFunction, row.ModbusRegister, row.Al1Lo, row.Al1Hist,
                   row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi, row.CorectType, row.CorectCoeff, row.ShowEnable,
                   row.ShowR, row.ShowC, row.ScaleEn, row.InMin, row.InMax, row.OutMin, row.OutMax, row.LimitEn,
                   row.LimitLo, row.LimitHi};
        for (int c = 0; c < row.all.size(); ++c)
            grid->addWidget(row.all[c], r + 1, c);
    }
    grid->setRowStretch(EditorRows + 1, 1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("TabSheetValues"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

void TFComponent::ComponentValueCountChange()
{
    const int count = ComponentValueCount->currentIndex() + 1;
    for (int r = 0; r < EditorRows; ++r) {
        for (QWidget *control : Rows[r].all)
            control->setVisible(r < count);
    }
}

void TFComponent::ComponentSlotChange()
{
    const bool ethernet = ComponentSlot->currentIndex() >= 5;
    for (QWidget *control : std::initializer_list<QWidget *>{ComponentIP, ComponentPort, LabelIP, LabelPort})
        control->setVisible(ethernet);
}

void TFComponent::ComponentProtocolChange()
{
    const int protocol = ComponentProtocol->currentIndex();
    const bool modbus = protocol >= 0 && protocol <= 2;
    for (QWidget *control : std::initializer_list<QWidget *>{ModbusGroup, ByteOrder, RegisterOrder, LabelByte, LabelRegister})
        control->setVisible(modbus);
}

void TFComponent::CorectTypeChange(int row)
{
    Rows[row].CorectCoeff->setEnabled(Rows[row].CorectType->currentIndex() != 0);
}

void TFComponent::ScaleEnClick(int row)
{
    const ValueRow &r = Rows[row];
    for (QLineEdit *edit : {r.InMin, r.InMax, r.OutMin, r.OutMax})
        edit->setEnabled(r.ScaleEn->isChecked());
}

void TFComponent::BitBtn1Click()
{
    Q_EMIT TemplateRequested(ComponentName->text());
}

// The proposal for a new device, the copy of a record into the controls and the colour previews
// come with the editor's work.
void SetNewComponentDefaults(TFComponent &)
{
}

void LoadComponentToForm(TFComponent &, uint32_t)
{
}

void UpdateColorPreview(TFComponent &)
{
}

void ResetEditorState(TFComponent &editor)
{
    for (int r = 0; r < EditorRows; ++r) {
        editor.CorectTypeChange(r);
        editor.ScaleEnClick(r);
    }
    editor.ComponentValueCountChange();
    for (QWidget *field : std::initializer_list<QWidget *>{editor.ComponentName, editor.ComponentIP,
                                                           editor.ComponentPort, editor.ComponentTimeout})
        ClearFieldMark(field);
    for (const TFComponent::ValueRow &row : editor.Rows) {
        for (QWidget *field : std::initializer_list<QWidget *>{
                 row.Name, row.Unit, row.ModbusRegister, row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist,
                 row.Al2Hi, row.InMin, row.InMax, row.OutMin, row.OutMax, row.CorectCoeff})
            ClearFieldMark(field);
    }
}

} // namespace zorva
