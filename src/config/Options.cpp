#include "config/Options.h"

#include "config/EditHelpers.h"
#include "config/GroupControls.h"
#include "config/UsersPage.h"
#include "platform/DateTimeValue.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/FormatSettings.h"
#include "record/Groups.h"
#include "record/Myproject.h"
#include "recording/EventLog.h"
#include "recording/HtmlPage.h"
#include "recording/Notification.h"
#include "recording/PacketExport.h"
#include "views/Charts.h"
#include "views/MapArea.h"
#include "views/MinMaxReset.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/StatusBar.h"
#include "views/Tables.h"
#include "views/ViewWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace zorva {

namespace {

TFOptions *TheInstance = nullptr;

constexpr uint32_t PickerMax = 86400;
constexpr int GroupNameCapacity = 20;
constexpr int ProjectDescCapacity = 4096;

const QString ProjectNameNote = QStringLiteral("UWAGA:  Nazwa projektu nie może zawierać polskich znaków!");

QStringList Numbered(const QString &prefix, int first, int last, int step = 1, const QString &suffix = {})
{
    QStringList items;
    for (int n = first; n <= last; n += step)
        items << prefix + QString::number(n) + suffix;
    return items;
}

QStringList ValueShowWidthItems()
{
    QStringList items = Numbered(QString(), 220, 460, 20, QStringLiteral(" px"));
    items << QStringLiteral("180 px");
    items << Numbered(QString(), 500, 600, 20, QStringLiteral(" px"));
    return items;
}

QStringList TableViewColItems()
{
    QStringList items{QStringLiteral("Lp, Nazwa, Wartość 1"), QStringLiteral("Lp, Nazwa, Wartości 1, 2")};
    items << Numbered(QStringLiteral("Lp, Nazwa, Wartości 1..."), 3, 9);
    return items;
}

QStringList TableViewSizeItems()
{
    QStringList items{QStringLiteral("Rozmiar 8 (standardowy)")};
    items << Numbered(QStringLiteral("Rozmiar "), 10, 20, 2);
    return items;
}

QStringList SoundItems()
{
    QStringList items{QStringLiteral("Brak")};
    items << Numbered(QStringLiteral("Typ "), 1, 7);
    return items;
}

QStringList ProgramItems()
{
    QStringList items{QStringLiteral("(brak)")};
    items << Numbered(QStringLiteral("# ID :: "), 0, 9);
    return items;
}

const QStringList NoYesItems{QStringLiteral("Nie"), QStringLiteral("Tak")};
const QStringList RecordTrigItems{QStringLiteral("Zapis nieaktywny"), QStringLiteral("Zapis zawsze aktywny")};
const QStringList FileCutItems{QStringLiteral("Nie dziel pliku"), QStringLiteral("Raz na dzień"),
                               QStringLiteral("Raz na tydzień (nowy plik w każdy poniedziałek)"),
                               QStringLiteral("Raz na miesiąc")};
const QStringList SeparatorItems{QStringLiteral("\";\" (średnik)"), QStringLiteral("\",\" (przecinek)"),
                                 QStringLiteral("\".\" (kropka)")};
const QStringList DecimalItems{QStringLiteral("\",\" (przecinek)"), QStringLiteral("\".\" (kropka)")};

QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    return list;
}

QCheckBox *Check(QWidget *parent, const QString &name, const QString &caption = {})
{
    auto *box = NamedControl<QCheckBox>(parent, name);
    box->setText(caption);
    return box;
}

QLineEdit *Edit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit *DigitsEdit(QWidget *parent, const QString &name, int maxLength)
{
    QLineEdit *edit = Edit(parent, name, maxLength);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QToolButton *PlayButton(QWidget *parent, const QString &name)
{
    auto *button = NamedControl<QToolButton>(parent, name);
    button->setText(QStringLiteral("▶"));
    button->setToolTip(QStringLiteral("Odtwórz"));
    return button;
}

QGroupBox *Box(QWidget *page, const QString &title)
{
    auto *box = new QGroupBox(title, page);
    new QGridLayout(box);
    return box;
}

QGridLayout *GridOf(QWidget *box)
{
    return static_cast<QGridLayout *>(box->layout());
}

// A label and a control on the next row of a box.
void AddRow(QWidget *box, const QString &label, QWidget *control)
{
    QGridLayout *grid = GridOf(box);
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, box), row, 0);
    grid->addWidget(control, row, 1);
}

void AddWide(QWidget *box, QWidget *control)
{
    QGridLayout *grid = GridOf(box);
    grid->addWidget(control, grid->rowCount(), 0, 1, 2);
}

// A page of the dialog: the tab itself (`tab`, named) scrolls its contents (returned).
QWidget *Page(QTabWidget *pages, const QString &name, const QString &title, QWidget *&tab)
{
    auto *page = new QWidget;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    tab = scroll;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pages->addTab(scroll, title);
    new QVBoxLayout(page);
    return page;
}

void AddToPage(QWidget *page, QWidget *child)
{
    static_cast<QVBoxLayout *>(page->layout())->addWidget(child);
}

void EndPage(QWidget *page)
{
    static_cast<QVBoxLayout *>(page->layout())->addStretch(1);
}

// A list shows the item at the field's position; a position past the last item shows the last.
void SetListPosition(QComboBox *list, uint32_t position)
{
    if (list->count() == 0)
        return;
    list->setCurrentIndex(static_cast<int>(std::min<uint32_t>(position, static_cast<uint32_t>(list->count() - 1))));
}

uint32_t ListPosition(const QComboBox *list)
{
    return static_cast<uint32_t>(std::max(list->currentIndex(), 0));
}

QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void SetCellText(QTableWidget *grid, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// Every control of the dialog that maps one-to-one onto a record field, by kind; the project name,
// its description, the group names and the database type are handled on their own. Record is
// ProjectRecord or const ProjectRecord.
template <typename Record>
struct OptionFields {
    template <typename T>
    using Field = std::conditional_t<std::is_const_v<Record>, const T, T>;

    struct Checked {
        QCheckBox *box;
        Field<uint32_t> *field;
    };
    struct Listed {
        QComboBox *list;
        Field<uint32_t> *field;
    };
    struct Timed {
        QDateTimeEdit *picker;
        Field<uint32_t> *field;
        uint32_t min; // the lower bound its change handler keeps
    };
    struct Texted {
        QLineEdit *edit;
        Field<char16_t> *field;
        unsigned capacity;
    };
    struct NumberField {
        QLineEdit *edit;
        Field<uint32_t> *field;
        uint32_t min;
        uint32_t max;
    };
    struct Floated {
        QLineEdit *edit;
        Field<float> *field;
    };

    std::vector<Checked> checks;
    std::vector<Listed> lists;
    std::vector<Timed> pickers;
    std::vector<Texted> texts;
    std::vector<NumberField> numbers;
    std::vector<Floated> floats;

    template <std::size_t N>
    void Text(QLineEdit *edit, Field<char16_t> (&field)[N])
    {
        texts.push_back({edit, field, static_cast<unsigned>(N - 1)});
    }
};

template <typename Record>
OptionFields<Record> FieldsOf(const TFOptions &f, Record &r)
{
    OptionFields<Record> o;
    o.checks = {{f.AutoConnect, &r.AutoConnect},
                {f.UseBitmap, &r.UseBitmap},
                {f.UseChart, &r.UseChart},
                {f.TableViewMinMax, &r.TableViewMinMax},
                {f.NumbersInTreeView, &r.NumbersInTreeView},
                {f.ValuesInProjectTree, &r.ValuesInProjectTree},
                {f.ethslot1_active, &r.ethslot1_active},
                {f.trans_time, &r.trans_time},
                {f.trans_statistic, &r.trans_statistic},
                {f.option_db_enable, &r.option_db_enable},
                {f.ftp_active, &r.ftp_active},
                {f.ftp_zip, &r.ftp_zip},
                {f.html_active, &r.html_active}};
    o.lists = {{f.ValueShowWidth, &r.ValueShowWidth},
               {f.ChartDays, &r.ChartDays},
               {f.ChartXLabel, &r.ChartXLabel},
               {f.TableViewCol, &r.TableViewCol},
               {f.TableViewSize, &r.TableViewSize},
               {f.TreeWidth, &r.TreeWidth},
               {f.trans_echo, &r.trans_echo},
               {f.tim_com, &r.tim_com},
               {f.tim_eth, &r.tim_eth},
               {f.FileOnlineCut, &r.FileOnlineCut},
               {f.FileOnlineTrig, &r.FileOnlineTrig},
               {f.FileOnlineBitmapTrig, &r.FileOnlineBitmapTrig},
               {f.FileAlarmsCut, &r.FileAlarmsCut},
               {f.FileAlarmsTrig, &r.FileAlarmsTrig},
               {f.FileEventsCut, &r.FileEventsCut},
               {f.FileEventsTrig, &r.FileEventsTrig},
               {f.file_sep, &r.file_sep},
               {f.file_dot, &r.file_dot},
               {f.Alarm1email, &r.Alarm1email},
               {f.Alarm2email, &r.Alarm2email},
               {f.AlarmComemail, &r.AlarmComemail},
               {f.AlarmProgemail, &r.AlarmProgemail},
               {f.Alarm1sound, &r.Alarm1sound},
               {f.Alarm2sound, &r.Alarm2sound},
               {f.AlarmComsound, &r.AlarmComsound},
               {f.AlarmProgsound, &r.AlarmProgsound},
               {f.Alarm_test_sound, &r.Alarm_test_sound},
               {f.combo_auth, &r.combo_auth},
               {f.ftp_programid, &r.ftp_programid},
               {f.ftp_dot, &r.ftp_dot},
               {f.ftp_sep, &r.ftp_sep},
               {f.ftp_header, &r.ftp_header},
               {f.html_cols, &r.html_cols}};
    for (int s = 0; s < OptionSlotCount; ++s) {
        const TFOptions::SlotRow &row = f.ComSlots[static_cast<std::size_t>(s)];
        auto &slot = r.Slots[s];
        o.checks.push_back({row.active, &slot.active});
        o.lists.push_back({row.com, &slot.com});
        o.lists.push_back({row.baudrate, &slot.baudrate});
        o.lists.push_back({row.data, &slot.data});
        o.lists.push_back({row.stop, &slot.stop});
        o.lists.push_back({row.parity, &slot.parity});
        o.lists.push_back({row.flow, &slot.flow});
    }
    o.pickers = {{f.PoolingTime, &r.PoolingTime, 1},   {f.BufforTime, &r.BufforTime, 1},
                 {f.Alarm1Time, &r.Alarm1Time, 0},     {f.Alarm2Time, &r.Alarm2Time, 0},
                 {f.AlarmComTime, &r.AlarmComTime, 0}, {f.ChartSize, &r.ChartSize, 0},
                 {f.ftp_time, &r.ftp_time, 5}};
    for (int n = 0; n < OptionTestAlarmCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        o.pickers.push_back({f.AlarmTest[i], &r.AlarmTest[n], 0});
        o.lists.push_back({f.AlarmTestEmail[i], &r.AlarmTestEmail[n]});
        o.lists.push_back({f.AlarmTestProgram[i], &r.AlarmTestProgram[n]});
    }
    o.Text(f.edit_rec, r.edit_rec);
    o.Text(f.edit_subject, r.edit_subject);
    o.Text(f.edit_sender, r.edit_sender);
    o.Text(f.edit_email, r.edit_email);
    o.Text(f.edit_smtp, r.edit_smtp);
    o.Text(f.edit_pass, r.edit_pass);
    o.Text(f.edit_user, r.edit_user);
    o.Text(f.ftp_hash, r.ftp_hash);
    o.Text(f.ftp_prefix, r.ftp_prefix);
    o.Text(f.ftp_error_value, r.ftp_error_value);
    o.Text(f.option_db_name, r.option_db_name);
    o.Text(f.option_db_user, r.option_db_user);
    o.Text(f.option_db_pass, r.option_db_pass);
    o.Text(f.option_db_adr, r.option_db_adr);
    o.Text(f.option_db_table, r.option_db_table);
    o.numbers = {{f.BufferSize, &r.BufferSize, 1, 10000},
                 {f.edit_port, &r.edit_port, 0, 9999},
                 {f.ftp_pack, &r.ftp_pack, 1, 10000},
                 {f.bmp_x, &r.bmp_x, 100, 9999},
                 {f.bmp_y, &r.bmp_y, 100, 9999}};
    o.floats = {{f.ChartYMin, &r.ChartYMin}, {f.ChartYMax, &r.ChartYMax}};
    return o;
}

} // namespace

TFOptions::TFOptions(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Opcje projektu"), QSize(760, 640))
    , PageControl2(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FOptions"));
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    BuildSettingsPage();
    BuildGroupsPage();
    BuildCommPage();
    BuildFilesPage();
    BuildDatabasePage();
    BuildAlarmsPage();
    BuildTestAlarmsPage();
    BuildUsersPage();
    BuildExportPage();

    SaveOptions = BoldColouredButton(this, QStringLiteral("SaveOptions"), QStringLiteral("Zapisz"), QColor(0x00, 0x80, 0x00));
    BitBtn1 = BoldColouredButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Anuluj"), QColor(0x80, 0x00, 0x00));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveOptions);
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl2);
    layout->addLayout(buttons);

    ConnectHandlers();
    for (int slot = 0; slot < OptionSlotCount; ++slot)
        ComSlotActiveClick(slot);
    for (int row = 0; row < OptionSoundCount; ++row)
        SoundListChange(row);
    TheInstance = this;
}

TFOptions::~TFOptions()
{
    if (TheInstance == this)
        TheInstance = nullptr;
}

TFOptions *TFOptions::Instance()
{
    return TheInstance;
}

void TFOptions::BuildSettingsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabSheet1"), QStringLiteral("Ustawienia"), TabSheet1);

    QGroupBox *project = Box(page, QStringLiteral("Projekt"));
    ProjectName = Edit(project, QStringLiteral("ProjectName"), 30);
    AddRow(project, QStringLiteral("Nazwa projektu"), ProjectName);
    auto *note = new QLabel(ProjectNameNote, project);
    QFont noteFont = note->font();
    noteFont.setItalic(true);
    note->setFont(noteFont);
    note->setStyleSheet(QStringLiteral("color: red;"));
    AddWide(project, note);
    ProjectDesc = NamedControl<QPlainTextEdit>(project, QStringLiteral("ProjectDesc"));
    ProjectDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProjectDesc->setMaximumHeight(90);
    AddRow(project, QStringLiteral("Opis projektu"), ProjectDesc);
    AutoConnect = Check(project, QStringLiteral("AutoConnect"),
                        QStringLiteral("Automatycznie uruchom transmisję z podłączonymi urządzeniami (tylko w "
                                       "przypadku pojedynczego projektu)"));
    AddWide(project, AutoConnect);
    AddToPage(page, project);

    QGroupBox *map = Box(page, QStringLiteral("Mapa pomiarów"));
    UseBitmap = Check(map, QStringLiteral("UseBitmap"), QStringLiteral("Użyj obrazu bitmapy dla tła widoku „Mapa pomiarów”"));
    AddWide(map, UseBitmap);
    bmp_x = DigitsEdit(map, QStringLiteral("bmp_x"), 4);
    bmp_y = DigitsEdit(map, QStringLiteral("bmp_y"), 4);
    AddRow(map, QStringLiteral("Szerokość mapy [px]"), bmp_x);
    AddRow(map, QStringLiteral("Wysokość mapy [px]"), bmp_y);
    ValueShowWidth = List(map, QStringLiteral("ValueShowWidth"), ValueShowWidthItems());
    AddRow(map, QStringLiteral("Szerokość wskaźnika"), ValueShowWidth);
    PoolingTime = MakeSecondsPicker(map, QStringLiteral("PoolingTime"));
    AddRow(map, QStringLiteral("Okres odpytywania urządzeń [gg:mm:ss]"), PoolingTime);
    AddToPage(page, map);

    QGroupBox *chart = Box(page, QStringLiteral("Przebiegi pomiarów"));
    ChartDays = List(chart, QStringLiteral("ChartDays"), Numbered(QString(), 0, 11));
    ChartSize = MakeSecondsPicker(chart, QStringLiteral("ChartSize"));
    auto *span = new QWidget(chart);
    auto *spanLayout = new QHBoxLayout(span);
    spanLayout->setContentsMargins(0, 0, 0, 0);
    spanLayout->addWidget(ChartDays);
    spanLayout->addWidget(new QLabel(QStringLiteral("dni + "), span));
    spanLayout->addWidget(ChartSize);
    spanLayout->addStretch(1);
    AddRow(chart, QStringLiteral("Zakres wykresu"), span);
    ChartYMin = Edit(chart, QStringLiteral("ChartYMin"), 10);
    ChartYMax = Edit(chart, QStringLiteral("ChartYMax"), 10);
    AddRow(chart, QStringLiteral("Oś Y - minimum"), ChartYMin);
    AddRow(chart, QStringLiteral("Oś Y - maksimum"), ChartYMax);
    ChartXLabel = List(chart, QStringLiteral("ChartXLabel"),
                       {QStringLiteral("dd-mm-yy <NL> hh:mm:ss"), QStringLiteral("dd-mm-yy <NL> hh:mm"),
                        QStringLiteral("dd-mm <NL> hh:mm"), QStringLiteral("dd-mm-yy"), QStringLiteral("dd-mm \\ hh"),
                        QStringLiteral("dd-mm \\ hh:mm"), QStringLiteral("hh:mm:ss"), QStringLiteral("hh:mm")});
    AddRow(chart, QStringLiteral("Opis osi X"), ChartXLabel);
    UseChart = Check(chart, QStringLiteral("UseChart"), QStringLiteral("Aktywność wykresu dla widoku „Przebiegi pomiarów\""));
    AddWide(chart, UseChart);
    AddToPage(page, chart);

    QGroupBox *table = Box(page, QStringLiteral("Tabela pomiarów"));
    TableViewCol = List(table, QStringLiteral("TableViewCol"), TableViewColItems());
    AddRow(table, QStringLiteral("Kolumny"), TableViewCol);
    TableViewSize = List(table, QStringLiteral("TableViewSize"), TableViewSizeItems());
    AddRow(table, QStringLiteral("Czcionka"), TableViewSize);
    TableViewMinMax = Check(table, QStringLiteral("TableViewMinMax"),
                            QStringLiteral("Pokaż wartości MIN  / MAX w widoku \"Tabela pomiarów\""));
    AddWide(table, TableViewMinMax);
    AddToPage(page, table);
    EndPage(page);
}

void TFOptions::BuildGroupsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabGroups"), QStringLiteral("Grupy i podgrupy"), TabGroups);
    GroupNameTable = NamedControl<QTableWidget>(page, QStringLiteral("GroupNameTable"));
    GroupNameTable->horizontalHeader()->setVisible(false);
    GroupNameTable->verticalHeader()->setVisible(false);
    GroupNameTable->setMinimumHeight(300);
    // The group codes are written once; the editor's list follows the grid from now on.
    BuildGroupNameGrid(GroupNameTable);
    AddToPage(page, GroupNameTable);

    QGroupBox *tree = Box(page, QStringLiteral("Drzewo projektu"));
    NumbersInTreeView = Check(tree, QStringLiteral("NumbersInTreeView"),
                              QStringLiteral("Numeruj grupy, podgrupy, urządzenia oraz wartości w drzewie projektu "
                                             "(gg:pp:uuu:w - Nazwa...)"));
    AddWide(tree, NumbersInTreeView);
    ValuesInProjectTree = Check(tree, QStringLiteral("ValuesInProjectTree"),
                                QStringLiteral("Wyświetlaj wartości pomiarów w drzewie projektu (... Nazwa: xxx.x [j])"));
    AddWide(tree, ValuesInProjectTree);
    TreeWidth = List(tree, QStringLiteral("TreeWidth"),
                     {QStringLiteral("Szerokość drzewa projektu: Mała (225 px)"),
                      QStringLiteral("Szerokość drzewa projektu: Średnia (250 px)"),
                      QStringLiteral("Szerokość drzewa projektu: Duża (275 px)"),
                      QStringLiteral("Szerokość drzewa projektu: Bardzo duża (300 px)")});
    AddWide(tree, TreeWidth);
    AddToPage(page, tree);
}

void TFOptions::BuildCommPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabComm"), QStringLiteral("Komunikacja"), TabComm);
    for (int s = 0; s < OptionSlotCount; ++s) {
        const QString prefix = QStringLiteral("comslot") + QString::number(s + 1) + QLatin1Char('_');
        QGroupBox *box = Box(page, QStringLiteral("COM Slot ") + QString::number(s + 1));
        SlotRow &row = ComSlots[static_cast<std::size_t>(s)];
        row.active = Check(box, prefix + QStringLiteral("active"));
        row.com = List(box, prefix + QStringLiteral("com"), Numbered(QStringLiteral("COM"), 1, 99));
        row.baudrate = List(box, prefix + QStringLiteral("baudrate"),
                            {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                             QStringLiteral("57600"), QStringLiteral("115200")});
        row.data = List(box, prefix + QStringLiteral("data"), Numbered(QString(), 4, 8));
        row.stop = List(box, prefix + QStringLiteral("stop"), {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")});
        row.parity = List(box, prefix + QStringLiteral("parity"),
                          {QStringLiteral("Brak"), QStringLiteral("Nieparzysty"), QStringLiteral("Parzysty"),
                           QStringLiteral("Znacznik"), QStringLiteral("Spacja")});
        row.flow = List(box, prefix + QStringLiteral("flow"),
                        {QStringLiteral("brak"), QStringLiteral("RTS/CTS"), QStringLiteral("DTR/DSR")});
        row.flow->setVisible(false);
        QGridLayout *grid = GridOf(box);
        int column = 0;
        for (QWidget *control : {static_cast<QWidget *>(row.active), static_cast<QWidget *>(row.com),
                                 static_cast<QWidget *>(row.baudrate), static_cast<QWidget *>(row.data),
                                 static_cast<QWidget *>(row.stop), static_cast<QWidget *>(row.parity)})
            grid->addWidget(control, 0, column++);
        AddToPage(page, box);
    }
    QGroupBox *eth = Box(page, QStringLiteral("Ethernet Slot"));
    ethslot1_active = Check(eth, QStringLiteral("ethslot1_active"));
    AddWide(eth, ethslot1_active);
    AddToPage(page, eth);

    QGroupBox *general = Box(page, QStringLiteral("Ustawienia ogólne"));
    trans_echo = List(general, QStringLiteral("trans_echo"),
                      {QStringLiteral("Komunikaty"), QStringLiteral("Dane wysłane + komunikaty"),
                       QStringLiteral("Dane odebrane + komunikaty"), QStringLiteral("Dane wysłane i odebrane + komunikaty")});
    AddRow(general, QStringLiteral("Wyświetlaj dane w terminalu"), trans_echo);
    trans_time = Check(general, QStringLiteral("trans_time"), QStringLiteral("Pokaż czasy dla komunikacji"));
    AddWide(general, trans_time);
    trans_statistic = Check(general, QStringLiteral("trans_statistic"), QStringLiteral("Pokaż statystyki komunikacji"));
    AddWide(general, trans_statistic);
    tim_com = List(general, QStringLiteral("tim_com"), Numbered(QString(), 10, 90, 10, QStringLiteral(" ms")));
    AddRow(general, QStringLiteral("Timeout dla ramki danych (COM)"), tim_com);
    tim_eth = List(general, QStringLiteral("tim_eth"), Numbered(QString(), 10, 400, 10, QStringLiteral(" ms")));
    AddRow(general, QStringLiteral("Timeout dla ramki danych (ETH)"), tim_eth);
    AddToPage(page, general);
    EndPage(page);
}

void TFOptions::BuildFilesPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabFiles"), QStringLiteral("Zapis danych"), TabFiles);
    QGroupBox *online = Box(page, QStringLiteral("Bufor ONLINE"));
    BufferSize = DigitsEdit(online, QStringLiteral("BufferSize"), 5);
    AddRow(online, QStringLiteral("Bufor ONLINE (rozmiar)"), BufferSize);
    BufforTime = MakeSecondsPicker(online, QStringLiteral("BufforTime"));
    AddRow(online, QStringLiteral("Bufor ONLINE (nowe dane)"), BufforTime);
    FileOnlineCut = List(online, QStringLiteral("FileOnlineCut"),
                         {QStringLiteral("Nie dziel pliku (jeden plik dla wszystkich pomiarów)"),
                          QStringLiteral("Raz na godzinę"), QStringLiteral("Raz na dzień"),
                          QStringLiteral("Raz na tydzień (nowy plik w każdy poniedziałek)"), QStringLiteral("Raz na miesiąc")});
    AddRow(online, QStringLiteral("Dzielenie pliku (Bufor ONLINE)"), FileOnlineCut);
    FileOnlineTrig = List(online, QStringLiteral("FileOnlineTrig"), RecordTrigItems);
    AddRow(online, QStringLiteral("Zapis do pliku"), FileOnlineTrig);
    FileOnlineBitmapTrig = List(online, QStringLiteral("FileOnlineBitmapTrig"),
                                {QStringLiteral("Zapis nieaktywny"),
                                 QStringLiteral("Aktywny - zgodznie z opcją: \"Dzielenie pliku (Bufor ONLINE)\"")});
    AddRow(online, QStringLiteral("Zapis wykresu"), FileOnlineBitmapTrig);
    AddToPage(page, online);

    QGroupBox *alarms = Box(page, QStringLiteral("Tablica alarmów"));
    FileAlarmsCut = List(alarms, QStringLiteral("FileAlarmsCut"), FileCutItems);
    AddRow(alarms, QStringLiteral("Dzielenie pliku"), FileAlarmsCut);
    FileAlarmsTrig = List(alarms, QStringLiteral("FileAlarmsTrig"), RecordTrigItems);
    AddRow(alarms, QStringLiteral("Zapis do pliku"), FileAlarmsTrig);
    AddToPage(page, alarms);

    QGroupBox *events = Box(page, QStringLiteral("Dziennik zdarzeń"));
    FileEventsCut = List(events, QStringLiteral("FileEventsCut"), FileCutItems);
    AddRow(events, QStringLiteral("Dzielenie pliku"), FileEventsCut);
    FileEventsTrig = List(events, QStringLiteral("FileEventsTrig"), RecordTrigItems);
    AddRow(events, QStringLiteral("Zapis do pliku"), FileEventsTrig);
    AddToPage(page, events);

    QGroupBox *general = Box(page, QStringLiteral("Ustawienia ogólne"));
    file_sep = List(general, QStringLiteral("file_sep"), SeparatorItems);
    AddRow(general, QStringLiteral("Rozdzelenie danych w plikach"), file_sep);
    file_dot = List(general, QStringLiteral("file_dot"), DecimalItems);
    AddRow(general, QStringLiteral("Separator dziesiętny"), file_dot);
    AddToPage(page, general);
    EndPage(page);
}

void TFOptions::BuildDatabasePage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabDatabase"), QStringLiteral("Baza danych"), TabDatabase);
    QGroupBox *box = Box(page, QStringLiteral("Parametry bazy danych"));
    option_db_enable = Check(box, QStringLiteral("option_db_enable"), QStringLiteral("Zapisz dane do bazy danych"));
    AddWide(box, option_db_enable);
    option_db_name = Edit(box, QStringLiteral("option_db_name"), 23);
    AddRow(box, QStringLiteral("Nazwa bazy danych"), option_db_name);
    option_db_user = Edit(box, QStringLiteral("option_db_user"), 23);
    AddRow(box, QStringLiteral("Użytkownik bazy danych"), option_db_user);
    option_db_pass = Edit(box, QStringLiteral("option_db_pass"), 23);
    option_db_pass->setEchoMode(QLineEdit::Password);
    AddRow(box, QStringLiteral("Hasło bazy danych"), option_db_pass);
    option_db_adr = Edit(box, QStringLiteral("option_db_adr"), 47);
    AddRow(box, QStringLiteral("Adres bazy danych"), option_db_adr);
    option_db_table = Edit(box, QStringLiteral("option_db_table"), 23);
    AddRow(box, QStringLiteral("Nazwa tabeli"), option_db_table);
    option_db_type = List(box, QStringLiteral("option_db_type"),
                          {QStringLiteral("ZORVA"), QStringLiteral("TESMO (kompatybilne z TESMO Viewer)")});
    AddRow(box, QStringLiteral("Typ bazy danych"), option_db_type);
    AddToPage(page, box);
    BitBtn4 = DialogButton(page, QStringLiteral("BitBtn4"), QStringLiteral("Walidacja bazy danych"));
    AddToPage(page, BitBtn4);
    DBMemo = NamedControl<QPlainTextEdit>(page, QStringLiteral("DBMemo"));
    DBMemo->setReadOnly(true);
    DBMemo->setFont(QFont(QStringLiteral("Courier New")));
    DBMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddToPage(page, DBMemo);
}

void TFOptions::BuildAlarmsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabAlarms"), QStringLiteral("Alarmowanie"), TabAlarms);
    QGroupBox *box = Box(page, QStringLiteral("Ustawienia – działanie alarmów"));
    QGridLayout *grid = GridOf(box);
    grid->addWidget(new QLabel(QStringLiteral("Opóźnienie [gg:mm:ss]"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Email"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dźwięk"), box), 0, 3);
    const struct {
        const char *label;
        const char *time;
        const char *email;
        const char *sound;
        const char *button;
        QDateTimeEdit **timePicker;
        QComboBox **emailList;
        QComboBox **soundList;
        QToolButton **playButton;
    } rows[] = {
        {"Alarm I (przekroczenie wartości)", "Alarm1Time", "Alarm1email", "Alarm1sound", "SpeedButton1", &Alarm1Time,
         &Alarm1email, &Alarm1sound, &SpeedButton1},
        {"Alarm II (przekroczenie wartości)", "Alarm2Time", "Alarm2email", "Alarm2sound", "SpeedButton2", &Alarm2Time,
         &Alarm2email, &Alarm2sound, &SpeedButton2},
        {"Alarm (błąd komunikacji)", "AlarmComTime", "AlarmComemail", "AlarmComsound", "SpeedButton3", &AlarmComTime,
         &AlarmComemail, &AlarmComsound, &SpeedButton3},
        {"Alarm (błąd programu)", nullptr, "AlarmProgemail", "AlarmProgsound", "SpeedButton4", nullptr, &AlarmProgemail,
         &AlarmProgsound, &SpeedButton4},
    };
    int line = 1;
    for (const auto &row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), box), line, 0);
        if (row.timePicker) {
            *row.timePicker = MakeSecondsPicker(box, QLatin1String(row.time));
            grid->addWidget(*row.timePicker, line, 1);
        }
        *row.emailList = List(box, QLatin1String(row.email), NoYesItems);
        grid->addWidget(*row.emailList, line, 2);
        *row.soundList = List(box, QLatin1String(row.sound), SoundItems());
        grid->addWidget(*row.soundList, line, 3);
        *row.playButton = PlayButton(box, QLatin1String(row.button));
        grid->addWidget(*row.playButton, line, 4);
        ++line;
    }
    grid->addWidget(new QLabel(QStringLiteral("UWAGA: Wartość 00:00:00 oznacza brak opoźnienia - alarm zostanie "
                                              "zasygnalizowany zaraz po wystąpieniu"),
                               box),
                    line, 0, 1, 5);
    AddToPage(page, box);

    QGroupBox *mail = Box(page, QStringLiteral("Ustawienia - wysyłanie email [SMTP]"));
    edit_rec = Edit(mail, QStringLiteral("edit_rec"), 1024);
    AddRow(mail, QStringLiteral("Odbiorca - adres email"), edit_rec);
    const auto prefixed = [mail](QLabel *&label, const QString &labelName, QLineEdit *edit) {
        auto *row = new QWidget(mail);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        label = NamedControl<QLabel>(row, labelName);
        label->setText(MailPrefix);
        layout->addWidget(label);
        edit->setParent(row);
        layout->addWidget(edit, 1);
        return row;
    };
    edit_subject = Edit(mail, QStringLiteral("edit_subject"), 45);
    AddRow(mail, QStringLiteral("Temat wiadomości"), prefixed(label_subject, QStringLiteral("label_subject"), edit_subject));
    edit_sender = Edit(mail, QStringLiteral("edit_sender"), 45);
    AddRow(mail, QStringLiteral("Nadawca - nazwa"), prefixed(label_sender, QStringLiteral("label_sender"), edit_sender));
    edit_email = Edit(mail, QStringLiteral("edit_email"), 40);
    AddRow(mail, QStringLiteral("Nadawca - adres email"), edit_email);
    edit_smtp = Edit(mail, QStringLiteral("edit_smtp"), 40);
    AddRow(mail, QStringLiteral("Nadawca - adres SMTP"), edit_smtp);
    edit_pass = Edit(mail, QStringLiteral("edit_pass"), 40);
    edit_pass->setEchoMode(QLineEdit::Password);
    AddRow(mail, QStringLiteral("Nadawca - hasło"), edit_pass);
    edit_user = Edit(mail, QStringLiteral("edit_user"), 40);
    AddRow(mail, QStringLiteral("Nadawca - nazwa użytkownika"), edit_user);
    combo_auth = List(mail, QStringLiteral("combo_auth"), {QStringLiteral("brak"), QStringLiteral("domyślne"), QStringLiteral("SASL ")});
    AddRow(mail, QStringLiteral("Nadawca - uwierzytelnianie SMTP"), combo_auth);
    edit_port = DigitsEdit(mail, QStringLiteral("edit_port"), 4);
    AddRow(mail, QStringLiteral("Nadawca - port SMTP"), edit_port);
    BitBtn2 = DialogButton(mail, QStringLiteral("BitBtn2"), QStringLiteral("Test"));
    AddWide(mail, BitBtn2);
    AddToPage(page, mail);
    EndPage(page);
}

void TFOptions::BuildTestAlarmsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabTestAlarms"), QStringLiteral("Alarm testowy"), TabTestAlarms);
    QGroupBox *box = Box(page, QStringLiteral("Godziny zadziałania alarmów testowych"));
    QGridLayout *grid = GridOf(box);
    grid->addWidget(new QLabel(QStringLiteral("Godzina wyzwolenia [gg:mm:ss]"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wiadomość EMAIL"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("ID programu"), box), 0, 3);
    for (int n = 0; n < OptionTestAlarmCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const QString number = QString::number(n + 1);
        grid->addWidget(new QLabel(QStringLiteral("Alarm testowy ") + number, box), n + 1, 0);
        AlarmTest[i] = MakeSecondsPicker(box, QStringLiteral("AlarmTest_") + number);
        grid->addWidget(AlarmTest[i], n + 1, 1);
        AlarmTestEmail[i] = List(box, QStringLiteral("AlarmTestEmail_") + number, NoYesItems);
        grid->addWidget(AlarmTestEmail[i], n + 1, 2);
        AlarmTestProgram[i] = List(box, QStringLiteral("AlarmTestProgram_") + number, ProgramItems());
        grid->addWidget(AlarmTestProgram[i], n + 1, 3);
    }
    grid->addWidget(new QLabel(QStringLiteral("UWAGA: Wartość 00:00:00 oznacza brak  wyzwolenia alarmu testowego"), box),
                    OptionTestAlarmCount + 1, 0, 1, 4);
    AddToPage(page, box);

    QGroupBox *general = Box(page, QStringLiteral("Ustawienia ogólne"));
    Alarm_test_sound = List(general, QStringLiteral("Alarm_test_sound"), SoundItems());
    SpeedButton5 = PlayButton(general, QStringLiteral("SpeedButton5"));
    GridOf(general)->addWidget(new QLabel(QStringLiteral("Odtwórz dźwięk"), general), 0, 0);
    GridOf(general)->addWidget(Alarm_test_sound, 0, 1);
    GridOf(general)->addWidget(SpeedButton5, 0, 2);
    AddToPage(page, general);
    EndPage(page);
}

void TFOptions::BuildUsersPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabUsers"), QStringLiteral("Użytkownicy"), TabUsers);
    // The users grid with its popup and its row under the mouse; the frame wires its commands.
    UserTable = new UsersGrid(page);
    AddToPage(page, UserTable);
}

void TFOptions::BuildExportPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabExport"), QStringLiteral("Eksport"), TabExport);
    QGroupBox *general = Box(page, QStringLiteral("Eksport danych - OGÓLNE"));
    ftp_programid = List(general, QStringLiteral("ftp_programid"), ProgramItems());
    AddRow(general, QStringLiteral("ID programu do eksportu danych"), ftp_programid);
    ftp_time = MakeSecondsPicker(general, QStringLiteral("ftp_time"));
    AddRow(general, QStringLiteral("Czas dodawania pomiarów (HTML / TESMO)"), ftp_time);
    ftp_dot = List(general, QStringLiteral("ftp_dot"), DecimalItems);
    AddRow(general, QStringLiteral("Separator dziesiętny"), ftp_dot);
    ftp_error_value = Edit(general, QStringLiteral("ftp_error_value"), 3);
    AddRow(general, QStringLiteral("Symbol błędnej wartości"), ftp_error_value);
    BitBtn3 = DialogButton(general, QStringLiteral("BitBtn3"), QStringLiteral("Test"));
    AddWide(general, BitBtn3);
    AddToPage(page, general);

    QGroupBox *tesmo = Box(page, QStringLiteral("Eksport - TESMO"));
    ftp_active = Check(tesmo, QStringLiteral("ftp_active"), QStringLiteral("Eksportuj dane na serwer FTP"));
    AddWide(tesmo, ftp_active);
    ftp_zip = Check(tesmo, QStringLiteral("ftp_zip"), QStringLiteral("Prześli pliki w formie *.zip"));
    AddWide(tesmo, ftp_zip);
    ftp_pack = DigitsEdit(tesmo, QStringLiteral("ftp_pack"), 5);
    AddRow(tesmo, QStringLiteral("Liczba pomiarów w paczce"), ftp_pack);
    ftp_hash = Edit(tesmo, QStringLiteral("ftp_hash"), 128);
    AddRow(tesmo, QStringLiteral("Hash etapu / etapów"), ftp_hash);
    ftp_prefix = Edit(tesmo, QStringLiteral("ftp_prefix"), 8);
    AddRow(tesmo, QStringLiteral("Przedrostek pliku z danymi"), ftp_prefix);
    ftp_sep = List(tesmo, QStringLiteral("ftp_sep"), SeparatorItems);
    AddRow(tesmo, QStringLiteral("Rozdzielenie danych"), ftp_sep);
    ftp_header = List(tesmo, QStringLiteral("ftp_header"),
                      {QStringLiteral("Urządzenie # Wartość"), QStringLiteral("Urządzenie"), QStringLiteral("Wartość"),
                       QStringLiteral("Urządzenie_Wartość")});
    AddRow(tesmo, QStringLiteral("Nagłówek pliku z pomiarami"), ftp_header);
    AddToPage(page, tesmo);

    QGroupBox *html = Box(page, QStringLiteral("Eksport - HTML"));
    html_active = Check(html, QStringLiteral("html_active"), QStringLiteral("Eksportuj dane na serwer FTP (HTML)"));
    AddWide(html, html_active);
    html_cols = List(html, QStringLiteral("html_cols"),
                     {QStringLiteral("1 kolumna"), QStringLiteral("2 kolumny"), QStringLiteral("3 kolumny"),
                      QStringLiteral("4 kolumny"), QStringLiteral("6 kolumn"), QStringLiteral("12 kolumn")});
    AddRow(html, QStringLiteral("Układ strony"), html_cols);
    AddToPage(page, html);
    EndPage(page);
}

std::array<QComboBox *, OptionSoundCount> TFOptions::SoundLists() const
{
    return {Alarm1sound, Alarm2sound, AlarmComsound, AlarmProgsound, Alarm_test_sound};
}

std::array<QToolButton *, OptionSoundCount> TFOptions::SoundButtons() const
{
    return {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5};
}

void TFOptions::ConnectHandlers()
{
    connect(SaveOptions, &QPushButton::clicked, this, [this] { SaveOptionsClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    for (int s = 0; s < OptionSlotCount; ++s)
        connect(ComSlots[static_cast<std::size_t>(s)].active, &QCheckBox::toggled, this, [this, s] { ComSlotActiveClick(s); });
    // Bound to slot 1's handler as well: they only re-apply its state.
    for (QCheckBox *box : {trans_time, trans_statistic})
        connect(box, &QCheckBox::clicked, this, [this] { ComSlotActiveClick(0); });

    // The interval pickers keep their lower bound while the operator edits; the test alarms take
    // any time of day.
    const struct {
        QDateTimeEdit *picker;
        uint32_t min;
    } intervals[] = {{PoolingTime, 1}, {ChartSize, 0},    {BufforTime, 1}, {Alarm1Time, 0},
                     {Alarm2Time, 0},  {AlarmComTime, 0}, {ftp_time, 5}};
    for (const auto &interval : intervals) {
        QDateTimeEdit *picker = interval.picker;
        const uint32_t min = interval.min;
        connect(picker, &QDateTimeEdit::timeChanged, this, [picker, min] { ClampPickerSeconds(picker, min, PickerMax); });
    }

    for (QLineEdit *edit : {ProjectName, ChartYMin, ChartYMax, bmp_x, bmp_y, BufferSize, edit_port, ftp_pack, ftp_hash,
                            ftp_prefix, ftp_error_value, option_db_name, option_db_user, option_db_pass, option_db_adr,
                            option_db_table})
        ClearMarkOnTouch(edit);

    const auto lists = SoundLists();
    const auto buttons = SoundButtons();
    for (int row = 0; row < OptionSoundCount; ++row) {
        const auto i = static_cast<std::size_t>(row);
        connect(lists[i], &QComboBox::currentIndexChanged, this, [this, row] { SoundListChange(row); });
        connect(buttons[i], &QToolButton::clicked, this, [this, row] { SoundButtonClick(row); });
    }
}

void TFOptions::ComSlotActiveClick(int slot)
{
    const SlotRow &row = ComSlots[static_cast<std::size_t>(slot)];
    const bool on = row.active->isChecked();
    for (QComboBox *list : {row.com, row.baudrate, row.data, row.stop, row.parity, row.flow})
        list->setEnabled(on);
}

void TFOptions::SoundListChange(int row)
{
    const auto i = static_cast<std::size_t>(row);
    SoundButtons()[i]->setVisible(SoundLists()[i]->currentIndex() > 0);
}

void TFOptions::SoundButtonClick(int row)
{
    PlaySoundById(SoundLists()[static_cast<std::size_t>(row)]->currentIndex());
}

void TFOptions::BitBtn1Click()
{
    reject();
}

bool TFOptions::ConfirmProjectName(const ProjectRecord &settings)
{
    m_overwriteAgreed = false;
    const QString name = WideBufferToString(settings.ProjectName);
    if (name == WideBufferToString(Project.ProjectName) || !QFileInfo(ProjectFilePath(name)).isFile())
        return true;
    if (ShowMessage(QStringLiteral("Projekt „") + name + QStringLiteral("” już istnieje. Czy zastąpić go bieżącym projektem?"),
                    QStringLiteral("Opcje projektu"), DialogButtons::YesNo, DialogIcon::Question) == DialogResult::Yes) {
        m_overwriteAgreed = true;
        return true;
    }
    MarkField(ProjectName, ErrorMarkColor);
    return false;
}

void TFOptions::SaveOptionsClick()
{
    if (ApplyOptionsFromForm(*this, [this](const ProjectRecord &settings) { return ConfirmProjectName(settings); }) != 0)
        return;
    BuildProjectTree();
    if (EditorGroupList)
        FillGroupCombo(EditorGroupList, GroupNameTable, 0);
    UpdateMainCaption();
    LayoutShowBoxes();
    if (Widgets() && Widgets()->Chart)
        SetupCharts(*Widgets()->Chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
    LoadMapBackground();
    UpdateStatusBar(1);
    ResetAllMinMax();
    if (SaveProject)
        SaveProject(m_overwriteAgreed);
    accept();
    if (MainFormResize)
        MainFormResize();
    UpdateStatusBar(1);
    UpdateStatusBar(2);
    UpdateStatusBar(3);
}

namespace {

// The dialog's settings in a copy of the live project, or nullptr (with the refusal shown) when a
// field is not acceptable.
std::unique_ptr<ProjectRecord> DialogSettings(TFOptions &form, const QString &refusalCaption)
{
    auto settings = std::make_unique<ProjectRecord>(Project);
    if (ReadOptionsForm(form, *settings) == 0)
        return settings;
    if (!refusalCaption.isEmpty())
        ShowMessage(QStringLiteral("Błąd opcji projektu"), refusalCaption, DialogButtons::Ok, DialogIcon::Warning);
    return nullptr;
}

} // namespace

void TFOptions::BitBtn2Click()
{
    const auto settings = DialogSettings(*this, QStringLiteral("Test alarmu"));
    if (!settings)
        return;
    SendTestEmail(MailSettingsOf(*settings), [](bool sent) {
        const QString caption = QStringLiteral("Wiadomość testowa e-mail");
        if (sent)
            ShowMessage(QStringLiteral("Wiadomości e-mail wysłana poprawnie"), caption, DialogButtons::Ok,
                        DialogIcon::Information);
        else
            ShowMessage(QStringLiteral("Nie można wysłać wiadomości e-mail\nSprawdź poprawność wprowadzonych danych"),
                        caption, DialogButtons::Ok, DialogIcon::Error);
    });
}

void TFOptions::BitBtn3Click()
{
    const auto settings = DialogSettings(*this, QStringLiteral("Test eksportu"));
    if (!settings)
        return;
    if (settings->ftp_active)
        ExportPacketTest(*settings);
    // The page is written from the live project's settings; it does nothing while the project's
    // own html_active is off.
    if (settings->html_active)
        ExportHtmlPage(NowDateTimeValue());
}

void TFOptions::AddDbMemoLine(const QString &text)
{
    const QDateTime now = QDateTime::currentDateTime();
    DBMemo->appendPlainText(FormatShortDate(now) + QLatin1Char(' ') + FormatLongTime(now) + QStringLiteral(": ") + text);
}

void TFOptions::BitBtn4Click()
{
    DBMemo->clear();
    AddDbMemoLine(QStringLiteral("Walidacja bazy danych rozpoczęta..."));
    const auto settings = DialogSettings(*this, QString());
    if (!settings) {
        AddDbMemoLine(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (Ustawienia projektu)."));
        return;
    }
    if (DatabaseCheck)
        DatabaseCheck(*this, *settings);
}

void LoadOptionsForm(TFOptions &form, const ProjectRecord &record)
{
    for (uint32_t g = 1; g <= MaxGroups; ++g) {
        const GroupRecord &group = record.Groups[g - 1];
        SetCellText(form.GroupNameTable, static_cast<int>(PairToGroupIndex(g, 0)), 1, WideBufferToString(group.Name));
        for (uint32_t s = 1; s <= MaxSubGroups; ++s)
            SetCellText(form.GroupNameTable, static_cast<int>(PairToGroupIndex(g, s)), 1,
                        WideBufferToString(group.SubGroupName[s - 1]));
    }
    form.ProjectName->setText(WideBufferToString(record.ProjectName));
    form.ProjectDesc->setPlainText(WideBufferToString(record.ProjectDesc));

    const OptionFields<const ProjectRecord> fields = FieldsOf(form, record);
    for (const auto &c : fields.checks)
        c.box->setChecked(*c.field != 0);
    for (const auto &l : fields.lists)
        SetListPosition(l.list, *l.field);
    SetListPosition(form.option_db_type, record.option_db_type != 0 ? 1 : 0);
    for (const auto &p : fields.pickers)
        SetPickerSeconds(p.picker, std::max(*p.field, p.min));
    for (const auto &t : fields.texts)
        t.edit->setText(WideBufferToString(t.field, t.capacity + 1));
    for (const auto &n : fields.numbers)
        n.edit->setText(QString::number(*n.field));
    for (const auto &f : fields.floats)
        f.edit->setText(FormatFixed(double(*f.field), 3));

    // Setting a check box brings its slot row along; a list's position runs no handler of its own
    // here, so the play buttons are brought along explicitly.
    for (int slot = 0; slot < OptionSlotCount; ++slot)
        form.ComSlotActiveClick(slot);
    for (int row = 0; row < OptionSoundCount; ++row)
        form.SoundListChange(row);
    form.UserTable->FillUsersGrid();
}

void LoadOptionsForm()
{
    if (TFOptions *form = TFOptions::Instance())
        LoadOptionsForm(*form, Project);
}

int32_t ReadOptionsForm(TFOptions &form, ProjectRecord &into)
{
    int32_t errors = 0;
    for (uint32_t g = 1; g <= MaxGroups; ++g) {
        GroupRecord &group = into.Groups[g - 1];
        CopyStringToWideBuffer(group.Name, CellText(form.GroupNameTable, static_cast<int>(PairToGroupIndex(g, 0)), 1));
        for (uint32_t s = 1; s <= MaxSubGroups; ++s)
            CopyStringToWideBuffer(group.SubGroupName[s - 1],
                                   CellText(form.GroupNameTable, static_cast<int>(PairToGroupIndex(g, s)), 1));
    }
    static_assert(std::extent_v<decltype(GroupRecord::Name)> == GroupNameCapacity + 1);
    static_assert(std::extent_v<decltype(ProjectRecord::ProjectDesc)> == ProjectDescCapacity + 1);

    // The name is stored as typed; it must keep something printable and be able to name the
    // project's folder.
    CopyStringToWideBuffer(into.ProjectName, form.ProjectName->text());
    const QString name = WideBufferToString(into.ProjectName);
    if (StripNonPrintable(name).isEmpty() || !IsSafeProjectName(name)) {
        ++errors;
        MarkField(form.ProjectName, ErrorMarkColor);
    }
    CopyStringToWideBuffer(into.ProjectDesc, form.ProjectDesc->toPlainText());

    const OptionFields<ProjectRecord> fields = FieldsOf(form, into);
    for (const auto &c : fields.checks)
        *c.field = c.box->isChecked() ? 1 : 0;
    for (const auto &l : fields.lists)
        *l.field = ListPosition(l.list);
    into.option_db_type = ListPosition(form.option_db_type);
    for (const auto &p : fields.pickers)
        *p.field = GetPickerSeconds(p.picker);
    for (const auto &t : fields.texts)
        CopyStringToWideBuffer(t.field, t.edit->text(), t.capacity);
    for (const auto &n : fields.numbers)
        *n.field = GetEditInt(n.edit, n.min, n.max, &errors);
    for (const auto &f : fields.floats)
        *f.field = GetEditFloat(f.edit, &errors);
    return errors;
}

int32_t ApplyOptionsFromForm(TFOptions &form, const std::function<bool(const ProjectRecord &)> &accept)
{
    auto settings = std::make_unique<ProjectRecord>(Project);
    const int32_t errors = ReadOptionsForm(form, *settings);
    if (errors != 0)
        return errors;
    if (accept && !accept(*settings))
        return 1;
    Project = *settings;
    return 0;
}

} // namespace zorva
