#include "project/Alarm.h"

#include "recording/DatabaseCheck.h"

#include "config/EditHelpers.h"
#include "config/Mycomponent.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "recording/Alarms.h"
#include "views/ValueDisplay.h"

#include <QLabel>
#include <QLineEdit>

#include <cstring>

namespace zorva {

namespace {

constexpr int FullHeight = 331;       // client height with all nine rows
constexpr int RowPitch = 27;
constexpr int FirstRowTop = 50;
constexpr int ButtonsTop = 292;       // in the nine-row layout
constexpr int ErrorLabelTop = 302;    // in the nine-row layout
constexpr int LabelLeft = 8;
constexpr int LabelWidth = 130;
constexpr int EditLeft = 142;
constexpr int EditPitch = 67;
constexpr int EditWidth = 63;
constexpr int EditHeight = 21;

QString RowName(const QString &prefix, int row)
{
    return prefix + QString::number(row);
}

QLabel *PlainLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = NamedControl<QLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(alignment);
    label->setGeometry(place);
    return label;
}

// The database's settings table carries every value's thresholds, so after they change it is
// rebuilt whole from the record ("ZORVA_SETTINGS" dropped and created anew, one row per value of
// every device), on the database lane; a server that cannot be opened is logged as a database open
// error with ErrDbOpen. Only the program's own table layout has that table.
void RebuildDatabaseSettings()
{
    const bool ownTables = Project.option_db_enable != 0 && Project.option_db_type == 0;
    if (!ownTables)
        return;
    PostSettingsTableRebuild(std::make_shared<const ProjectRecord>(Project));
}

template <typename Field>
bool SameField(const Field &a, const Field &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the two records agree in everything the form shows.
bool SameShownFields(const ComponentRecord &a, const ComponentRecord &b)
{
    return a.Count == b.Count && SameField(a.Name, b.Name) && SameField(a.ValueName, b.ValueName) &&
           SameField(a.Unit, b.Unit) && SameField(a.Alarm1LO, b.Alarm1LO) &&
           SameField(a.Alarm1Hysteresis, b.Alarm1Hysteresis) && SameField(a.Alarm1HI, b.Alarm1HI) &&
           SameField(a.Alarm2LO, b.Alarm2LO) && SameField(a.Alarm2Hysteresis, b.Alarm2Hysteresis) &&
           SameField(a.Alarm2HI, b.Alarm2HI);
}

} // namespace

const std::array<QString, AlarmColumnCount> &AlarmEditPrefixes()
{
    static const std::array<QString, AlarmColumnCount> prefixes = {
        QStringLiteral("al1_lo"), QStringLiteral("al1_hist"), QStringLiteral("al1_hi"),
        QStringLiteral("al2_lo"), QStringLiteral("al2_hist"), QStringLiteral("al2_hi"),
    };
    return prefixes;
}

TFAlarm::TFAlarm(TFMain *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Ustaw alarmy"), QSize(551, FullHeight))
    , m_main(*mainWindow)
{
    setObjectName(QStringLiteral("FAlarm"));

    const int levelWidth = 2 * EditPitch + EditWidth;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    PlainLabel(this, QStringLiteral("Label1"), QStringLiteral("Alarm I"), {EditLeft, 6, levelWidth, 18}, centred);
    PlainLabel(this, QStringLiteral("Label2"), QStringLiteral("Alarm II"),
               {EditLeft + 3 * EditPitch, 6, levelWidth, 18}, centred);
    const QString headings[3] = {QStringLiteral("Próg dolny"), QStringLiteral("Histereza"), QStringLiteral("Próg górny")};
    for (int column = 0; column < AlarmColumnCount; ++column) {
        QLabel *heading = PlainLabel(this, QStringLiteral("Label%1").arg(column + 3), headings[column % 3],
                                     {EditLeft + column * EditPitch - 2, 26, EditPitch, 18}, centred);
        // A size smaller, so that neighbouring headings stay apart.
        QFont font = heading->font();
        font.setPointSizeF(font.pointSizeF() - 1);
        heading->setFont(font);
    }

    for (int row = 1; row <= MaxValues; ++row) {
        const int top = FirstRowTop + (row - 1) * RowPitch;
        PlainLabel(this, RowName(QStringLiteral("al_label"), row), QStringLiteral("Wartość %1").arg(row),
                   {LabelLeft, top, LabelWidth, EditHeight});
        for (int column = 0; column < AlarmColumnCount; ++column) {
            auto *edit = NamedControl<QLineEdit>(this, RowName(AlarmEditPrefixes()[column], row));
            edit->setText(QStringLiteral("0"));
            edit->setGeometry(EditLeft + column * EditPitch, top, EditWidth, EditHeight);
            // Every edit, the first one too, loses its error mark when touched.
            OnFieldTouched(edit, [this](QLineEdit *sender) { al1_lo2Change(sender); });
        }
    }

    ErrorLabel = PlainLabel(this, QStringLiteral("ErrorLabel"), QStringLiteral("Błędy: 3"),
                            {LabelLeft, ErrorLabelTop, 120, 18});
    ClearButton = DialogButton(this, QStringLiteral("ClearButton"), QStringLiteral("Wyczyść wszystkie"));
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));
    ClearButton->setGeometry(230, ButtonsTop, 120, 30);
    CancelButton->setGeometry(355, ButtonsTop, 90, 30);
    OkButton->setGeometry(450, ButtonsTop, 90, 30);

    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

QLineEdit *TFAlarm::Edit(int column, int row) const
{
    if (column < 0 || column >= AlarmColumnCount)
        return nullptr;
    return findChild<QLineEdit *>(RowName(AlarmEditPrefixes()[column], row), Qt::FindDirectChildrenOnly);
}

QLabel *TFAlarm::RowLabel(int row) const
{
    return findChild<QLabel *>(RowName(QStringLiteral("al_label"), row), Qt::FindDirectChildrenOnly);
}

void ShowAlarmSettings(TFAlarm &form, uint32_t device)
{
    if (device >= DevicesInUse(Project))
        return;
    form.AlarmDevice = device;
    const ComponentRecord &component = Project.Components[device];
    form.m_filledFrom = component;
    form.setWindowTitle(QStringLiteral("Edytuj ustawienia alarmów [") + WideBufferToString(component.Name) +
                        QLatin1Char(']'));
    const int values = static_cast<int>(ValuesOf(component));
    for (int row = 1; row <= MaxValues; ++row) {
        const int v = row - 1;
        const float settings[AlarmColumnCount] = {
            component.Alarm1LO[v], component.Alarm1Hysteresis[v], component.Alarm1HI[v],
            component.Alarm2LO[v], component.Alarm2Hysteresis[v], component.Alarm2HI[v],
        };
        QLabel *label = form.RowLabel(row);
        label->setText(WideBufferToString(component.ValueName[v]) + QStringLiteral(" [") +
                       WideBufferToString(component.Unit[v]) + QLatin1Char(']'));
        label->setVisible(row <= values);
        for (int column = 0; column < AlarmColumnCount; ++column) {
            QLineEdit *edit = form.Edit(column, row);
            edit->setText(ThresholdFieldText(settings[column]));
            ClearFieldMark(edit);
            edit->setVisible(row <= values);
        }
    }

    // The form shrinks to the rows in use.
    const int hidden = RowPitch * (MaxValues - values);
    form.resize(form.width(), FullHeight - hidden);
    for (QPushButton *button : {form.OkButton, form.CancelButton, form.ClearButton})
        button->move(button->x(), ButtonsTop - hidden);
    form.ErrorLabel->move(form.ErrorLabel->x(), ErrorLabelTop - hidden);
    form.ErrorLabel->hide();

    form.show();
    form.raise();
}

void TFAlarm::al1_lo2Change(QLineEdit *sender)
{
    ClearFieldMark(sender);
}

void TFAlarm::ClearButtonClick()
{
    if (AlarmDevice >= DevicesInUse(Project))
        return;
    const int values = static_cast<int>(ValuesOf(Project.Components[AlarmDevice]));
    for (int row = 1; row <= values; ++row) {
        for (int column = 0; column < AlarmColumnCount; ++column)
            Edit(column, row)->setText(QStringLiteral("-"));
    }
}

void TFAlarm::CancelButtonClick()
{
    close();
}

void TFAlarm::OkButtonClick()
{
    // Closed since it was filled, when the device indices changed (a delete, a swap, another
    // project): the remembered index may name another device now.
    if (!isVisible() || AlarmDevice >= DevicesInUse(Project))
        return;
    const uint32_t device = AlarmDevice;
    ComponentRecord &component = Project.Components[device];
    // Stored by the device editor since the fill: the entries were made against settings that no
    // longer stand, so they are shown anew from the record instead of overwriting it.
    if (!SameShownFields(component, m_filledFrom)) {
        ShowMessage(QStringLiteral("Ustawienia urządzenia zostały zmienione w oknie edycji urządzenia.\n"
                                   "Wprowadzone wartości nie zostały zapisane - formularz pokazuje teraz "
                                   "aktualne ustawienia."),
                    QStringLiteral("Ustaw alarmy"), DialogButtons::Ok, DialogIcon::Warning);
        ShowAlarmSettings(*this, device);
        return;
    }
    const uint32_t values = ValuesOf(component);

    int32_t errors = 0;
    float read[MaxValues][AlarmColumnCount] = {};
    for (uint32_t v = 0; v < values; ++v) {
        const int row = static_cast<int>(v) + 1;
        for (int column = 0; column < AlarmColumnCount; ++column) {
            QLineEdit *edit = Edit(column, row);
            edit->setText(StripNonPrintable(edit->text()));
        }
        for (const int level : {ColAlarm1Lo, ColAlarm2Lo}) {
            QLineEdit *lo = Edit(level, row);
            QLineEdit *hysteresis = Edit(level + 1, row);
            QLineEdit *hi = Edit(level + 2, row);
            read[v][level] = GetEditThreshold(lo, &errors);
            read[v][level + 2] = GetEditThreshold(hi, &errors);
            read[v][level + 1] = GetEditHysteresis(hysteresis, lo, hi, &errors);
        }
    }
    if (errors > 0) {
        ShowErrorCount(ErrorLabel, errors);
        ErrorLabel->show();
        return;
    }

    for (uint32_t v = 0; v < values; ++v) {
        component.Alarm1LO[v] = read[v][ColAlarm1Lo];
        component.Alarm1Hysteresis[v] = read[v][ColAlarm1Hist];
        component.Alarm1HI[v] = read[v][ColAlarm1Hi];
        component.Alarm2LO[v] = read[v][ColAlarm2Lo];
        component.Alarm2Hysteresis[v] = read[v][ColAlarm2Hist];
        component.Alarm2HI[v] = read[v][ColAlarm2Hi];
    }
    // Judged against the new thresholds at once; the alarm state is kept, so an alarm that no
    // longer holds ends silently and a new one is raised or starts its delay.
    for (uint32_t v = 0; v < values; ++v) {
        EvaluateAlarms(device, v);
        RefreshValueDisplay(device, v, false);
    }
    RebuildDatabaseSettings();
    close();
    m_main.SaveProjectButtonClick();
}

} // namespace zorva
