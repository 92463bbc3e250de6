// The project options dialog's handlers: "Zapisz" and "Anuluj", the slot rows, the interval
// pickers, the field marks, the sounds, and the three tests that work with the dialog's settings.

#include "config/Options.h"

#include "config/EditHelpers.h"
#include "config/GroupControls.h"
#include "platform/DateTimeValue.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/FormatSettings.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace zorva {

namespace {

// Connects the dialog's controls to their handlers and carries those handlers out. Saving reads
// the controls into a copy, puts the new name to ConfirmProjectName, and only then replaces the
// live Project; the views are rebuilt after that, the project is saved and the dialog closes. The
// operator's consent to overwrite travels from ConfirmProjectName to SaveProject in
// m_overwriteAgreed. The mail, export and database tests share DialogSettings, which hands them a
// copy, so unsaved entries can be tried out.
constexpr uint32_t PickerMax = 86400;

} // namespace

// Run this once, after the pages have created their controls and before the first load: it reads
// each number edit's current maximum length as the typing limit, and a load may widen that length.
void TFOptions::ConnectHandlers()
{
    connect(SaveOptions, &QPushButton::clicked, this, [this] { SaveOptionsClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    // toggled also fires when a load changes the box, while clicked answers only the operator.
    for (int s = 0; s < OptionSlotCount; ++s)
        connect(ComSlots[static_cast<std::size_t>(s)].active, &QCheckBox::toggled, this, [this, s] { ComSlotActiveClick(s); });
    // Bound to slot 1's handler as well: they only re-apply its state.
    for (QCheckBox *box : {trans_time, trans_statistic})
        connect(box, &QCheckBox::clicked, this, [this] { ComSlotActiveClick(0); });

    // The interval pickers keep their lower bound while the operator edits; the test alarms take
    // any time of day.
    const struct {
        QDateTimeEdit *picker;
        // These lower bounds repeat those in FieldsOf and must stay equal to them: a stored
        // ftp_time of 3 is loaded as 5, the same minimum that is kept here.
        uint32_t min;
    } intervals[] = {{PoolingTime, 1}, {ChartSize, 0},    {BufforTime, 1}, {Alarm1Time, 0},
                     {Alarm2Time, 0},  {AlarmComTime, 0}, {ftp_time, 5}};
    for (const auto &interval : intervals) {
        QDateTimeEdit *picker = interval.picker;
        const uint32_t min = interval.min;
        // Picker and bound are captured by value because the table is gone once this method
        // returns. A picker shows at most 86399 seconds, so only the lower bound can take effect.
        connect(picker, &QDateTimeEdit::timeChanged, this, [picker, min] { ClampPickerSeconds(picker, min, PickerMax); });
    }

    // A number loaded whole may be longer than what may be typed; once the operator's entry is
    // short enough, the edit takes its own limit again.
    for (QLineEdit *edit : {ChartYMin, ChartYMax, bmp_x, bmp_y, BufferSize, edit_port, ftp_pack}) {
        // textEdited stays silent on setText, so loading a long number does not trigger this. With
        // a limit of 4, a stored 123456 widens the edit to 6; deleting down to 4 characters
        // restores the limit. Restoring it earlier would make Qt cut the text.
        connect(edit, &QLineEdit::textEdited, this, [edit, typed = edit->maxLength()](const QString &text) {
            if (text.size() <= typed)
                edit->setMaxLength(typed);
        });
    }

    for (QLineEdit *edit : {ProjectName, ChartYMin, ChartYMax, bmp_x, bmp_y, BufferSize, edit_port, ftp_pack, ftp_hash,
                            ftp_prefix, ftp_error_value, option_db_name, option_db_user, option_db_pass, option_db_adr,
                            option_db_table})
        ClearMarkOnTouch(edit);

    // Both arrays use the same row order, so one index pairs a list with its own play button.
    const auto lists = SoundLists();
    const auto buttons = SoundButtons();
    for (int row = 0; row < OptionSoundCount; ++row) {
        const auto i = static_cast<std::size_t>(row);
        connect(lists[i], &QComboBox::currentIndexChanged, this, [this, row] { SoundListChange(row); });
        connect(buttons[i], &QToolButton::clicked, this, [this, row] { SoundButtonClick(row); });
    }
}

// Disabled lists keep their selection and are still read by ReadOptionsForm, so switching a slot
// off does not lose its port settings. The slot must be 0..4; it is not checked.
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
    // Position 0 stands for no sound and an empty list gives -1, so both hide the button.
    SoundButtons()[i]->setVisible(SoundLists()[i]->currentIndex() > 0);
}

void TFOptions::SoundButtonClick(int row)
{
    PlaySoundById(SoundLists()[static_cast<std::size_t>(row)]->currentIndex());
}

void TFOptions::BitBtn1Click()
{
    // Edits live only in the controls until an apply succeeds, so there is nothing to roll back.
    reject();
}

// Runs as the accept step of ApplyOptionsFromForm, while Project still holds the old name to
// compare with. Returning false leaves the live project untouched.
bool TFOptions::ConfirmProjectName(const ProjectRecord &settings)
{
    // Consent given for an earlier attempt must not carry over to another name.
    m_overwriteAgreed = false;
    const QString name = WideBufferToString(settings.ProjectName);
    // Keeping the current name never asks. A new name asks only if its project file exists; a
    // folder without that file does not count.
    if (name == WideBufferToString(Project.ProjectName) || !QFileInfo(ProjectFilePath(name)).isFile())
        return true;
    if (ShowMessage(QStringLiteral("Projekt „") + name + QStringLiteral("” już istnieje. Czy zastąpić go bieżącym projektem?"),
                    QStringLiteral("Opcje projektu"), DialogButtons::YesNo, DialogIcon::Question) == DialogResult::Yes) {
        m_overwriteAgreed = true;
        return true;
    }
    // ReadOptionsForm found no error in this case, so the mark has to be set here to show which
    // field stopped the save.
    MarkField(ProjectName, ErrorMarkColor);
    return false;
}

void TFOptions::SaveOptionsClick()
{
    // On any refusal nothing below runs; past this point Project holds the new settings, which the
    // rebuilds rely on.
    if (ApplyOptionsFromForm(*this, [this](const ProjectRecord &settings) { return ConfirmProjectName(settings); }) != 0)
        return;
    BuildProjectTree();
    // The QPointer becomes null if the editor's list has been destroyed, and the refill is then
    // skipped.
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
    // Starts from the live project because ReadOptionsForm fills in only the settings; devices,
    // users and counts come from this copy. The record goes on the heap because it is large: the
    // description alone takes over 8 KB.
    auto settings = std::make_unique<ProjectRecord>(Project);
    if (ReadOptionsForm(form, *settings) == 0)
        return settings;
    // A caller that reports the refusal in its own way passes no caption, as the database check
    // does with its log.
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
    // One test mail at a time: the button waits for the outcome, which is shown as soon as the
    // exchange with the server ends.
    BitBtn2->setEnabled(false);
    // The outcome may arrive after this handler has returned and freed the settings, so the
    // callback captures only a guarded button pointer. If the dialog is gone by then, the button
    // is skipped but the message still appears.
    SendTestEmail(MailSettingsOf(*settings), [button = QPointer<QPushButton>(BitBtn2)](bool sent) {
        if (button)
            button->setEnabled(true);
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
    // Both switches are taken from the dialog as it stands, not from the saved project, and either
    // export can run without the other.
    if (settings->ftp_active)
        ExportPacketTest(*settings);
    if (settings->html_active)
        ExportHtmlPage(*settings, NowDateTimeValue());
}

void TFOptions::AddDbMemoLine(const QString &text)
{
    // The clock is read once, so date and time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    DBMemo->appendPlainText(FormatShortDate(now) + QLatin1Char(' ') + FormatLongTime(now) + QStringLiteral(": ") + text);
}

void TFOptions::BitBtn4Click()
{
    // Each run starts with an empty log, so the lines shown belong to the latest check.
    DBMemo->clear();
    AddDbMemoLine(QStringLiteral("Walidacja bazy danych rozpoczęta..."));
    const auto settings = DialogSettings(*this, QString());
    if (!settings) {
        AddDbMemoLine(QStringLiteral("Walidacja bazy danych zakończona - BŁĄD (Ustawienia projektu)."));
        return;
    }
    // The settings are freed when this handler returns; a check that goes on afterwards must keep
    // its own copy.
    if (DatabaseCheck)
        DatabaseCheck(*this, *settings);
}
} // namespace zorva
