// The project options dialog's layout: its pages, boxes and controls with their fixed contents.

#include "config/Options.h"

#include "config/EditHelpers.h"
#include "config/GroupControls.h"
#include "config/UsersPage.h"
#include "platform/FormControls.h"
#include "recording/Notification.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorva {

namespace {

// Points to the dialog that finished construction last, without owning it. The constructor sets it
// as its last step and the destructor clears it, so it is null while no dialog exists.
TFOptions *TheInstance = nullptr;

const QString ProjectNameNote = QStringLiteral("UWAGA:  Nazwa projektu nie może zawierać polskich znaków!");

// Builds the texts prefix + number + suffix for first, first + step and so on. `last` is included
// when the steps hit it exactly: 10, 20 with step 2 gives 10, 12, 14, 16, 18, 20. A `first` above
// `last` gives an empty list, and `step` must be positive or the loop does not advance.
QStringList Numbered(const QString &prefix, int first, int last, int step = 1, const QString &suffix = {})
{
    QStringList items;
    for (int n = first; n <= last; n += step)
        items << prefix + QString::number(n) + suffix;
    return items;
}

// Gives 20 entries that are not in ascending order: 220 to 460 px at positions 0 to 12, 180 px at
// position 13, then 500 to 600 px at positions 14 to 19. There is no 480 px. A width therefore
// cannot be worked out from the position by one formula, and sorting the list would move entries
// to other positions.
QStringList ValueShowWidthItems()
{
    QStringList items = Numbered(QString(), 220, 460, 20, QStringLiteral(" px"));
    items << QStringLiteral("180 px");
    items << Numbered(QString(), 500, 600, 20, QStringLiteral(" px"));
    return items;
}

// The position plus one is the number of values shown: position 0 is "Wartość 1", position 1 is
// "Wartości 1, 2", and position 2 is the first numbered text, "Wartości 1...3". The last is
// position 8 with nine values.
QStringList TableViewColItems()
{
    QStringList items{QStringLiteral("Lp, Nazwa, Wartość 1"), QStringLiteral("Lp, Nazwa, Wartości 1, 2")};
    items << Numbered(QStringLiteral("Lp, Nazwa, Wartości 1..."), 3, 9);
    return items;
}

// The size follows from the position as 8 + 2 * position: position 0 is the standard 8, position 1
// is 10 and position 6 is 20. The first entry is written out because it alone carries the remark
// "(standardowy)".
QStringList TableViewSizeItems()
{
    QStringList items{QStringLiteral("Rozmiar 8 (standardowy)")};
    items << Numbered(QStringLiteral("Rozmiar "), 10, 20, 2);
    return items;
}

// "Brak" takes position 0, so for the rest the position equals the type number: "Typ 1" is at 1
// and "Typ 7" at 7. The four alarm rows and the test sound share this list, so the same position
// means the same sound in each of them.
QStringList SoundItems()
{
    QStringList items{QStringLiteral("Brak")};
    items << Numbered(QStringLiteral("Typ "), 1, 7);
    return items;
}

// "(brak)" takes position 0 and shifts the IDs by one: ID 0 is at position 1 and ID 9 at position
// 10. Code that turns a position into an ID has to subtract one and treat 0 as no program.
QStringList ProgramItems()
{
    QStringList items{QStringLiteral("(brak)")};
    items << Numbered(QStringLiteral("# ID :: "), 0, 9);
    return items;
}

// "Nie" is position 0 and "Tak" position 1, so the position can be read as a false/true value.
// Swapping the two would reverse the meaning of the email lists on both alarm pages.
const QStringList NoYesItems{QStringLiteral("Nie"), QStringLiteral("Tak")};
// Shared by the online buffer, the alarm table and the event log, so a change here reaches three
// lists on the files page.
const QStringList RecordTrigItems{QStringLiteral("Zapis nieaktywny"), QStringLiteral("Zapis zawsze aktywny")};
// Used for the alarm and event files. The online buffer has its own list with an hourly entry in
// between, so the positions of the two lists are not interchangeable.
const QStringList FileCutItems{QStringLiteral("Nie dziel pliku"), QStringLiteral("Raz na dzień"),
                               QStringLiteral("Raz na tydzień (nowy plik w każdy poniedziałek)"),
                               QStringLiteral("Raz na miesiąc")};
// Shared by the recorded files and the FTP export. The same character has a different position
// here than in DecimalItems: the comma is 1 here and 0 there, the dot 2 here and 1 there. A
// position from one list must not be looked up in the other.
const QStringList SeparatorItems{QStringLiteral("\";\" (średnik)"), QStringLiteral("\",\" (przecinek)"),
                                 QStringLiteral("\".\" (kropka)")};
const QStringList DecimalItems{QStringLiteral("\",\" (przecinek)"), QStringLiteral("\".\" (kropka)")};

// Qt selects the first entry when items are added to an empty combo box, so a fresh list stands at
// position 0 until something else is chosen.
QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    return list;
}

// The caption may be left out, as the COM slot and Ethernet slot boxes do; their group box title
// already says what is switched on.
QCheckBox *Check(QWidget *parent, const QString &name, const QString &caption = {})
{
    auto *box = NamedControl<QCheckBox>(parent, name);
    box->setText(caption);
    return box;
}

// The length limit applies to typing and to setText alike: a longer text set from code is cut to
// `maxLength` characters. There is no check of the contents.
QLineEdit *Edit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    return edit;
}

// An Edit that takes digits alone, so no sign, no decimal separator and no blank can be typed. The
// pattern also matches the empty text, so a reader of the field must be ready for it. With
// `maxLength` 4 the range is 0 to 9999.
QLineEdit *DigitsEdit(QWidget *parent, const QString &name, int maxLength)
{
    QLineEdit *edit = Edit(parent, name, maxLength);
    // The validator is a child of the edit and is deleted with it. It filters what the user
    // enters; a setText from code is not held to the pattern.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// The caption is a bare symbol, so the tooltip carries the word for it.
QToolButton *PlayButton(QWidget *parent, const QString &name)
{
    auto *button = NamedControl<QToolButton>(parent, name);
    button->setText(QStringLiteral("▶"));
    button->setToolTip(QStringLiteral("Odtwórz"));
    return button;
}

// The grid layout is installed here because GridOf, AddRow and AddWide rely on finding it on the
// box. The box is a child of the page from the start but gets its place only through AddToPage or
// AddColumns.
QGroupBox *Box(QWidget *page, const QString &title)
{
    auto *box = new QGroupBox(title, page);
    new QGridLayout(box);
    return box;
}

// The cast is unchecked, so `box` must come from Box or otherwise own a QGridLayout. A widget with
// another layout type would lead to undefined behaviour.
QGridLayout *GridOf(QWidget *box)
{
    return static_cast<QGridLayout *>(box->layout());
}

// A label and a control on the next row of a box.
void AddRow(QWidget *box, const QString &label, QWidget *control)
{
    QGridLayout *grid = GridOf(box);
    // The row number is taken once, before anything is added. Adding the label makes the grid one
    // row longer, so a second rowCount() call would put the control a row below its label. An
    // empty QGridLayout already counts one row, so the first pair goes to row 1 and the unused row
    // 0 takes no height.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, box), row, 0);
    grid->addWidget(control, row, 1);
}

// Adds a control that carries its own caption, or needs none, across both the label and the
// control column of the next row.
void AddWide(QWidget *box, QWidget *control)
{
    QGridLayout *grid = GridOf(box);
    grid->addWidget(control, grid->rowCount(), 0, 1, 2);
}

// A page of the dialog: the tab itself (`tab`, named) scrolls its contents (returned).
QWidget *Page(QTabWidget *pages, const QString &name, const QString &title, QWidget *&tab)
{
    // Created without a parent because setWidget hands it to the scroll area, and addTab in turn
    // hands the scroll area to the tab widget. Deleting the dialog thus deletes the whole chain.
    auto *page = new QWidget;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    // The caller's member receives the scroll area and not the contents, since that is the widget
    // the tab widget knows. A call such as setCurrentWidget needs this pointer; the returned page
    // would not be found among the tabs.
    tab = scroll;
    scroll->setWidget(page);
    // Lets the page grow to the width and height of the view. Without it the page would keep its
    // own size, and the stretches added by EndPage and AddColumns would have no spare room to
    // fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pages->addTab(scroll, title);
    new QVBoxLayout(page);
    return page;
}

// Appends below what the page already holds, so the order of calls is the order on screen. The
// unchecked cast needs a page made by Page, which installs the vertical layout.
void AddToPage(QWidget *page, QWidget *child)
{
    static_cast<QVBoxLayout *>(page->layout())->addWidget(child);
}

// Boxes in columns side by side on the next row of a page, each column's boxes from the top.
void AddColumns(QWidget *page, const QList<QList<QWidget *>> &columns)
{
    auto *row = new QHBoxLayout;
    for (const QList<QWidget *> &boxes : columns) {
        auto *column = new QVBoxLayout;
        for (QWidget *box : boxes)
            column->addWidget(box);
        // The stretch takes the spare height of the shorter column, so its boxes stay at the top
        // at their natural height instead of being spread out. The equal factor given to each
        // column then divides the width evenly.
        column->addStretch(1);
        row->addLayout(column, 1);
    }
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}

// Takes up the height left over below the last box. It has to be the last call for a page:
// anything added later would land under the gap. Pages that end in a grid or a memo leave it out
// so that this widget gets the spare height.
void EndPage(QWidget *page)
{
    static_cast<QVBoxLayout *>(page->layout())->addStretch(1);
}
} // namespace

// Builds the whole dialog in one go: pages, buttons, signal connections, first state of the
// dependent controls, and then the entry as current instance. PageControl2 is created in the
// initialiser list because each Build method adds its tab to it.
TFOptions::TFOptions(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Opcje projektu"), QSize(760, 640))
    , PageControl2(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FOptions"));
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    UseNarrowTabs(PageControl2);
    // The order of these calls is the order of the tabs, since Page appends a tab each time.
    // Moving a call moves its tab and changes the tab indexes.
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

    // Comes after the Build calls and the two buttons, when the control members have been
    // assigned. Entries added to the lists before this point cannot reach handlers that are
    // connected here.
    ConnectHandlers();
    // Runs each slot's handler once by hand, with slot numbers from 0, so that it is applied to
    // the initial state without waiting for a click.
    for (int slot = 0; slot < OptionSlotCount; ++slot)
        ComSlotActiveClick(slot);
    // The same first run for the sound rows. The row numbers 0 to OptionSoundCount - 1 follow the
    // order in SoundLists and SoundButtons.
    for (int row = 0; row < OptionSoundCount; ++row)
        SoundListChange(row);
    // Set last, so Instance() does not hand out a dialog that is still being built.
    TheInstance = this;
}

// Clears the pointer only if it still refers to this dialog. If a second dialog was built in the
// meantime, deleting the first must not hide the second from Instance().
TFOptions::~TFOptions()
{
    if (TheInstance == this)
        TheInstance = nullptr;
}

// May return null, namely before a dialog is complete and after the current one is deleted, so
// callers have to check. The caller does not become the owner.
TFOptions *TFOptions::Instance()
{
    return TheInstance;
}

// The project box spans the page width; below it, the map and table boxes share the left column
// and the chart box has the right one. The boxes are filled first and placed by AddColumns at the
// end.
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
    // A QPlainTextEdit has no length limit of its own, unlike the line edits made by Edit, so the
    // description can be of any length here. The height limit keeps it from pushing the other
    // boxes down.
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
    // Both sizes accept up to four digits, so 0 to 9999, and may also be left empty.
    bmp_x = DigitsEdit(map, QStringLiteral("bmp_x"), 4);
    bmp_y = DigitsEdit(map, QStringLiteral("bmp_y"), 4);
    AddRow(map, QStringLiteral("Szerokość mapy [px]"), bmp_x);
    AddRow(map, QStringLiteral("Wysokość mapy [px]"), bmp_y);
    ValueShowWidth = List(map, QStringLiteral("ValueShowWidth"), ValueShowWidthItems());
    AddRow(map, QStringLiteral("Szerokość wskaźnika"), ValueShowWidth);
    PoolingTime = MakeSecondsPicker(map, QStringLiteral("PoolingTime"));
    AddRow(map, QStringLiteral("Okres odpytywania urządzeń [gg:mm:ss]"), PoolingTime);

    QGroupBox *chart = Box(page, QStringLiteral("Przebiegi pomiarów"));
    // The list starts at 0, so position and number of days are the same, from 0 to 11. ChartSize
    // adds the time of day part to it.
    ChartDays = List(chart, QStringLiteral("ChartDays"), Numbered(QString(), 0, 11));
    ChartSize = MakeSecondsPicker(chart, QStringLiteral("ChartSize"));
    // AddRow takes a single control, so the days list, the text between and the time picker are
    // wrapped in one widget. Adding them to its layout makes them children of `span` instead of
    // `chart`. The zero margins keep the row in line with the others.
    auto *span = new QWidget(chart);
    auto *spanLayout = new QHBoxLayout(span);
    spanLayout->setContentsMargins(0, 0, 0, 0);
    spanLayout->addWidget(ChartDays);
    spanLayout->addWidget(new QLabel(QStringLiteral("dni + "), span));
    spanLayout->addWidget(ChartSize);
    spanLayout->addStretch(1);
    AddRow(chart, QStringLiteral("Zakres wykresu"), span);
    // Plain edits without the digits filter, so a minus sign and a decimal separator can be
    // entered. Other text is accepted as well, so whoever reads the limits has to check that they
    // are numbers.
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

    QGroupBox *table = Box(page, QStringLiteral("Tabela pomiarów"));
    TableViewCol = List(table, QStringLiteral("TableViewCol"), TableViewColItems());
    AddRow(table, QStringLiteral("Kolumny"), TableViewCol);
    TableViewSize = List(table, QStringLiteral("TableViewSize"), TableViewSizeItems());
    AddRow(table, QStringLiteral("Czcionka"), TableViewSize);
    TableViewMinMax = Check(table, QStringLiteral("TableViewMinMax"),
                            QStringLiteral("Pokaż wartości MIN  / MAX w widoku \"Tabela pomiarów\""));
    AddWide(table, TableViewMinMax);
    // The outer list holds columns and the inner lists hold boxes from top to bottom: map above
    // table on the left, chart alone on the right.
    AddColumns(page, {{map, table}, {chart}});
    EndPage(page);
}

// Ends without EndPage, so no stretch competes with the group table for the spare height.
void TFOptions::BuildGroupsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabGroups"), QStringLiteral("Grupy i podgrupy"), TabGroups);
    GroupNameTable = NamedControl<QTableWidget>(page, QStringLiteral("GroupNameTable"));
    GroupNameTable->horizontalHeader()->setVisible(false);
    GroupNameTable->verticalHeader()->setVisible(false);
    // Inside a scroll area the minimum height makes a small dialog scroll the page instead of
    // squeezing the table to a few lines.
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
    // The width in pixels is 225 + 25 * position, from 225 at position 0 to 300 at position 3. The
    // numbers stand in the texts only, so a changed text has to be matched wherever the width is
    // applied.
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
    // Slots count from 0 in ComSlots but from 1 in object names and titles: s = 0 fills
    // ComSlots[0] with controls named "comslot1_active", "comslot1_com" and so on, in the box "COM
    // Slot 1".
    for (int s = 0; s < OptionSlotCount; ++s) {
        const QString prefix = QStringLiteral("comslot") + QString::number(s + 1) + QLatin1Char('_');
        QGroupBox *box = Box(page, QStringLiteral("COM Slot ") + QString::number(s + 1));
        SlotRow &row = ComSlots[static_cast<std::size_t>(s)];
        row.active = Check(box, prefix + QStringLiteral("active"));
        // The port number is the position plus one: COM1 is at 0 and COM99 at 98. The list is
        // fixed and does not depend on the ports present on the computer.
        row.com = List(box, prefix + QStringLiteral("com"), Numbered(QStringLiteral("COM"), 1, 99));
        row.baudrate = List(box, prefix + QStringLiteral("baudrate"),
                            {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                             QStringLiteral("57600"), QStringLiteral("115200")});
        // The number of data bits is the position plus four, so 8 bits is position 4.
        row.data = List(box, prefix + QStringLiteral("data"), Numbered(QString(), 4, 8));
        row.stop = List(box, prefix + QStringLiteral("stop"), {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")});
        row.parity = List(box, prefix + QStringLiteral("parity"),
                          {QStringLiteral("Brak"), QStringLiteral("Nieparzysty"), QStringLiteral("Parzysty"),
                           QStringLiteral("Znacznik"), QStringLiteral("Spacja")});
        row.flow = List(box, prefix + QStringLiteral("flow"),
                        {QStringLiteral("brak"), QStringLiteral("RTS/CTS"), QStringLiteral("DTR/DSR")});
        // The flow list is created and filled but gets no cell in the grid. As a child of the box
        // it would otherwise appear in the box's top left corner over the other controls, so it is
        // hidden explicitly. It stays reachable through row.flow.
        row.flow->setVisible(false);
        QGridLayout *grid = GridOf(box);
        int column = 0;
        // A braced list in a range for needs one common element type, hence the casts to QWidget
        // *. The controls go into row 0, columns 0 to 5, in the order written here.
        for (QWidget *control : {static_cast<QWidget *>(row.active), static_cast<QWidget *>(row.com),
                                 static_cast<QWidget *>(row.baudrate), static_cast<QWidget *>(row.data),
                                 static_cast<QWidget *>(row.stop), static_cast<QWidget *>(row.parity)})
            grid->addWidget(control, 0, column++);
        AddToPage(page, box);
    }
    QGroupBox *eth = Box(page, QStringLiteral("Ethernet Slot"));
    ethslot1_active = Check(eth, QStringLiteral("ethslot1_active"));
    AddWide(eth, ethslot1_active);

    QGroupBox *general = Box(page, QStringLiteral("Ustawienia ogólne"));
    // The order can be read as two flags added together: 1 for sent data, 2 for received data, 3
    // for both, and 0 for messages alone. A new entry in the middle would break this pattern.
    trans_echo = List(general, QStringLiteral("trans_echo"),
                      {QStringLiteral("Komunikaty"), QStringLiteral("Dane wysłane + komunikaty"),
                       QStringLiteral("Dane odebrane + komunikaty"), QStringLiteral("Dane wysłane i odebrane + komunikaty")});
    AddRow(general, QStringLiteral("Wyświetlaj dane w terminalu"), trans_echo);
    trans_time = Check(general, QStringLiteral("trans_time"), QStringLiteral("Pokaż czasy dla komunikacji"));
    AddWide(general, trans_time);
    trans_statistic = Check(general, QStringLiteral("trans_statistic"), QStringLiteral("Pokaż statystyki komunikacji"));
    AddWide(general, trans_statistic);
    // The time is 10 * (position + 1) ms: position 0 is 10 ms and position 8 is 90 ms. The " ms"
    // is part of the text, so converting the whole text to a number fails.
    tim_com = List(general, QStringLiteral("tim_com"), Numbered(QString(), 10, 90, 10, QStringLiteral(" ms")));
    AddRow(general, QStringLiteral("Timeout dla ramki danych (COM)"), tim_com);
    // The same rule as for COM but with 40 entries, up to 400 ms at position 39.
    tim_eth = List(general, QStringLiteral("tim_eth"), Numbered(QString(), 10, 400, 10, QStringLiteral(" ms")));
    AddRow(general, QStringLiteral("Timeout dla ramki danych (ETH)"), tim_eth);
    AddColumns(page, {{eth}, {general}});
    EndPage(page);
}

// Four boxes one below the other: online buffer, alarm table, event log, and the separators that
// the general box sets for the files. The first three each pair a file splitting list with a
// recording switch.
void TFOptions::BuildFilesPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabFiles"), QStringLiteral("Zapis danych"), TabFiles);
    QGroupBox *online = Box(page, QStringLiteral("Bufor ONLINE"));
    BufferSize = DigitsEdit(online, QStringLiteral("BufferSize"), 5);
    AddRow(online, QStringLiteral("Bufor ONLINE (rozmiar)"), BufferSize);
    BufforTime = MakeSecondsPicker(online, QStringLiteral("BufforTime"));
    AddRow(online, QStringLiteral("Bufor ONLINE (nowe dane)"), BufforTime);
    // Has an hourly entry that FileCutItems lacks, so from there on its positions are one higher:
    // daily is 2 here but 1 for alarms and events, monthly is 4 here but 3 there.
    FileOnlineCut = List(online, QStringLiteral("FileOnlineCut"),
                         {QStringLiteral("Nie dziel pliku (jeden plik dla wszystkich pomiarów)"),
                          QStringLiteral("Raz na godzinę"), QStringLiteral("Raz na dzień"),
                          QStringLiteral("Raz na tydzień (nowy plik w każdy poniedziałek)"), QStringLiteral("Raz na miesiąc")});
    AddRow(online, QStringLiteral("Dzielenie pliku (Bufor ONLINE)"), FileOnlineCut);
    FileOnlineTrig = List(online, QStringLiteral("FileOnlineTrig"), RecordTrigItems);
    AddRow(online, QStringLiteral("Zapis do pliku"), FileOnlineTrig);
    // The second entry quotes the label of FileOnlineCut word for word, because the chart follows
    // that splitting rule. If the label changes, this text has to change with it.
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

// The parameters come first, then the validation button and a memo for text output. EndPage is
// left out so that the memo can take the remaining height.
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
    // Password mode masks the characters on screen only; text() still returns the plain text that
    // was entered.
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
    // A fixed-width font and no line wrapping keep columns of text aligned; long lines are reached
    // with the horizontal scroll bar.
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
    // One entry per alarm row. The last four members are addresses of the dialog's own pointers,
    // so the loop below can both create a control and store it in its member. A nullptr time
    // picker marks a row without a delay, which is the case for the program error alarm.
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
    // Row 0 of the grid holds the column headings, so the alarms begin at row 1.
    int line = 1;
    for (const auto &row : rows) {
        // The labels hold Polish letters and must be decoded as UTF-8; read as Latin-1, each such
        // letter would become two wrong characters. The object names are plain ASCII, so
        // QLatin1String is enough for them.
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), box), line, 0);
        // Also guards `row.time`, which is nullptr in the same entry. That row's delay cell stays
        // empty, while email, sound and play button keep their columns.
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
    // After the four alarms `line` is 5, so the note sits directly below them and spans all five
    // columns. A further entry in `rows` moves it down without a change here.
    grid->addWidget(new QLabel(QStringLiteral("UWAGA: Wartość 00:00:00 oznacza brak opoźnienia - alarm zostanie "
                                              "zasygnalizowany zaraz po wystąpieniu"),
                               box),
                    line, 0, 1, 5);
    AddToPage(page, box);

    QGroupBox *mail = Box(page, QStringLiteral("Ustawienia - wysyłanie email [SMTP]"));
    edit_rec = Edit(mail, QStringLiteral("edit_rec"), 1024);
    AddRow(mail, QStringLiteral("Odbiorca - adres email"), edit_rec);
    // Puts a fixed label with MailPrefix in front of an edit and returns both as one widget for
    // AddRow. The label is created here and handed back through the reference. The edit must
    // already exist, which is why it is made on the line before each call; it then moves from the
    // mail box into the row. Its text() does not include the prefix.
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
    // As with the database password, this hides the characters on screen but not from text().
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

// Lays out a table with one row per test alarm and a separate box to choose and play the test
// sound.
void TFOptions::BuildTestAlarmsPage()
{
    QWidget *page = Page(PageControl2, QStringLiteral("TabTestAlarms"), QStringLiteral("Alarm testowy"), TabTestAlarms);
    QGroupBox *box = Box(page, QStringLiteral("Godziny zadziałania alarmów testowych"));
    QGridLayout *grid = GridOf(box);
    grid->addWidget(new QLabel(QStringLiteral("Godzina wyzwolenia [gg:mm:ss]"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wiadomość EMAIL"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("ID programu"), box), 0, 3);
    // `n` counts from 0 for the arrays and n + 1 serves as both grid row and visible number:
    // AlarmTest[0] is named "AlarmTest_1" and sits in row 1, under the headings in row 0.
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
    // The first free row after the headings and the alarm rows, across the label column and the
    // three control columns.
    grid->addWidget(new QLabel(QStringLiteral("UWAGA: Wartość 00:00:00 oznacza brak  wyzwolenia alarmu testowego"), box),
                    OptionTestAlarmCount + 1, 0, 1, 4);
    AddToPage(page, box);

    QGroupBox *general = Box(page, QStringLiteral("Ustawienia ogólne"));
    Alarm_test_sound = List(general, QStringLiteral("Alarm_test_sound"), SoundItems());
    SpeedButton5 = PlayButton(general, QStringLiteral("SpeedButton5"));
    // The three cells are placed by hand because AddRow knows two columns only. The box is still
    // empty, so row 0 is free.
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

// The general box holds the settings common to the export, followed by one box for TESMO and one
// for HTML, each with its own switch.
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
    // Takes up to three characters of any kind, not just digits, and can be left empty.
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
    // Up to five digits, so 99999 at most; zero and an empty field can also be entered.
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
    // Offers the divisors of 12, so the position is not simply the column count less one: position
    // 3 is 4 columns, but position 4 is 6 and position 5 is 12.
    html_cols = List(html, QStringLiteral("html_cols"),
                     {QStringLiteral("1 kolumna"), QStringLiteral("2 kolumny"), QStringLiteral("3 kolumny"),
                      QStringLiteral("4 kolumny"), QStringLiteral("6 kolumn"), QStringLiteral("12 kolumn")});
    AddRow(html, QStringLiteral("Układ strony"), html_cols);
    AddToPage(page, html);
    EndPage(page);
}

// Fixes the sound row numbers: 0 to 3 for the alarms in their order on the alarms page, 4 for the
// test sound. The pointers are set by BuildAlarmsPage and BuildTestAlarmsPage, so this must not be
// called before both have run. The array is a copy, but the controls it points to are the dialog's
// own.
std::array<QComboBox *, OptionSoundCount> TFOptions::SoundLists() const
{
    return {Alarm1sound, Alarm2sound, AlarmComsound, AlarmProgsound, Alarm_test_sound};
}

// Must keep the same order as SoundLists, so that one row number finds a list and the button
// beside it. If OptionSoundCount grows without a new entry here and there, the extra elements are
// null pointers; too many entries do not compile.
std::array<QToolButton *, OptionSoundCount> TFOptions::SoundButtons() const
{
    return {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5};
}

} // namespace zorva
