// The project options dialog's field map: every control beside the record field it shows, walked
// by the load into the controls and by the read back into a record.

#include "config/Options.h"

#include "config/EditHelpers.h"
#include "config/Mycomponent.h"
#include "config/UsersPage.h"
#include "platform/FormControls.h"
#include "record/Groups.h"
#include "record/Myproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace zorva {

namespace {

constexpr int GroupNameCapacity = 20;
constexpr int ProjectDescCapacity = 4096;
// The last second a picker can show, and the longest interval a setting may hold (a day).
constexpr uint32_t PickerLast = 86399;
constexpr uint32_t IntervalMax = 86400;

// A stored value is shown whole, also where its text is longer than what the operator may type:
// a cut text would be stored as another number.
void ShowWhole(QLineEdit *edit, const QString &text, int typedLength)
{
    edit->setMaxLength(std::max(typedLength, static_cast<int>(text.size())));
    edit->setText(text);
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
        uint32_t max; // the field's upper bound, which may lie past what a picker can show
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
        int length; // what the operator may type
    };
    struct Floated {
        QLineEdit *edit;
        Field<float> *field;
        int length;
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
    o.pickers = {{f.PoolingTime, &r.PoolingTime, 1, IntervalMax},   {f.BufforTime, &r.BufforTime, 1, IntervalMax},
                 {f.Alarm1Time, &r.Alarm1Time, 0, IntervalMax},     {f.Alarm2Time, &r.Alarm2Time, 0, IntervalMax},
                 {f.AlarmComTime, &r.AlarmComTime, 0, IntervalMax}, {f.ChartSize, &r.ChartSize, 0, IntervalMax},
                 {f.ftp_time, &r.ftp_time, 5, IntervalMax}};
    for (int n = 0; n < OptionTestAlarmCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        o.pickers.push_back({f.AlarmTest[i], &r.AlarmTest[n], 0, PickerLast});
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
    o.numbers = {{f.BufferSize, &r.BufferSize, 1, 10000, 5},
                 {f.edit_port, &r.edit_port, 0, 9999, 4},
                 {f.ftp_pack, &r.ftp_pack, 1, 10000, 5},
                 {f.bmp_x, &r.bmp_x, 100, 9999, 4},
                 {f.bmp_y, &r.bmp_y, 100, 9999, 4}};
    o.floats = {{f.ChartYMin, &r.ChartYMin, 10}, {f.ChartYMax, &r.ChartYMax, 10}};
    return o;
}

} // namespace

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
    // The edit keeps its lines apart by its own break: a stored CR LF comes back as it was only
    // through the copy, as long as the operator leaves the text alone.
    form.LoadedProjectDesc = WideBufferToString(record.ProjectDesc);
    form.ProjectDesc->setPlainText(form.LoadedProjectDesc);
    form.ShownProjectDesc = form.ProjectDesc->toPlainText();

    const OptionFields<const ProjectRecord> fields = FieldsOf(form, record);
    for (const auto &c : fields.checks)
        c.box->setChecked(*c.field != 0);
    for (const auto &l : fields.lists)
        SetListPosition(l.list, *l.field);
    SetListPosition(form.option_db_type, record.option_db_type != 0 ? 1 : 0);
    form.LoadedSeconds.clear();
    for (const auto &p : fields.pickers) {
        SetPickerSeconds(p.picker, std::max(*p.field, p.min));
        if (*p.field > PickerLast && *p.field <= p.max)
            form.LoadedSeconds.insert(p.picker, *p.field);
    }
    for (const auto &t : fields.texts)
        t.edit->setText(WideBufferToString(t.field, t.capacity + 1));
    for (const auto &n : fields.numbers)
        ShowWhole(n.edit, QString::number(*n.field), n.length);
    for (const auto &f : fields.floats)
        ShowWhole(f.edit, FloatFieldText(*f.field, 3), f.length);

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
    const QString description = form.ProjectDesc->toPlainText();
    CopyStringToWideBuffer(into.ProjectDesc,
                           description == form.ShownProjectDesc ? form.LoadedProjectDesc : description);

    const OptionFields<ProjectRecord> fields = FieldsOf(form, into);
    for (const auto &c : fields.checks)
        *c.field = c.box->isChecked() ? 1 : 0;
    for (const auto &l : fields.lists)
        *l.field = ListPosition(l.list);
    into.option_db_type = ListPosition(form.option_db_type);
    for (const auto &p : fields.pickers) {
        *p.field = GetPickerSeconds(p.picker);
        // A whole day shows as the last second; left at that, it stays a whole day.
        const auto loaded = form.LoadedSeconds.constFind(p.picker);
        if (loaded != form.LoadedSeconds.cend() && *p.field == PickerLast)
            *p.field = *loaded;
    }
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
