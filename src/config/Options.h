#pragma once

// The project options dialog: every setting of the project that is not a device, a group's device
// count or a user, one control per record field, named after the field. The record is the only
// store: LoadOptionsForm copies it into the controls, ApplyOptionsFromForm copies the controls back
// once every field has been found acceptable.

#include "platform/ProgramForm.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace zorva {

class UsersGrid;

struct ProjectRecord;

inline constexpr int OptionSlotCount = 5;
inline constexpr int OptionTestAlarmCount = 12;
// Alarm I, alarm II, communication, program error, test alarm.
inline constexpr int OptionSoundCount = 5;

class TFOptions : public ProgramForm {
    Q_OBJECT
public:
    explicit TFOptions(QWidget *mainWindow);
    ~TFOptions() override;

    // The program's one options dialog (the last one made), or nullptr.
    static TFOptions *Instance();

    // --- Handlers ---
    // "Zapisz": applies the dialog, rebuilds the views from the new settings, saves the project and
    // closes. A refused apply leaves the dialog open with the failing fields marked.
    void SaveOptionsClick();
    // "Anuluj": closes; nothing is applied.
    void BitBtn1Click();
    // A COM slot's check box enables or disables the six lists of its row (slot 0..4).
    void ComSlotActiveClick(int slot);
    // A sound list shows its play button while it selects a sound; the button plays it (row 0..4:
    // Alarm1sound, Alarm2sound, AlarmComsound, AlarmProgsound, Alarm_test_sound).
    void SoundListChange(int row);
    void SoundButtonClick(int row);
    // The mail "Test", the export "Test" and "Walidacja bazy danych". Each reads the dialog into a
    // copy of the project's settings and works with the copy; the live project is never changed.
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    // One time-stamped line of the database check's log.
    void AddDbMemoLine(const QString &text);
    // The users-grid row under the mouse (-1 off the cells); the grid's popup menu acts on it.

    // --- Set by the frame ---
    // The main window's save command (checks its own permission); run by "Zapisz". True when the
    // operator has agreed here to replace another existing project of the new name.
    std::function<void(bool overwriteAgreed)> SaveProject;
    // The main window's resize handler, run after "Zapisz" has closed the dialog.
    std::function<void()> MainFormResize;
    // The rest of the database check after the dialog's settings were found acceptable, with those
    // settings (never the live project's).
    std::function<void(TFOptions &form, const ProjectRecord &settings)> DatabaseCheck;
    // The device editor's group list, refilled from the group grid after "Zapisz".
    QPointer<QComboBox> EditorGroupList;

    // What the last load put where a control cannot hold the stored value as it is: the
    // description with its own line breaks (beside the text the edit made of it), and an interval
    // of a whole day (86,400 s, shown as 23:59:59). A control that still shows what the load put
    // there gives the stored value back.
    QString LoadedProjectDesc;
    QString ShownProjectDesc;
    QHash<const QDateTimeEdit *, uint32_t> LoadedSeconds;

    QTabWidget *PageControl2;
    QWidget *TabSheet1; // "Ustawienia"
    QWidget *TabGroups;
    QWidget *TabComm;
    QWidget *TabFiles;
    QWidget *TabDatabase;
    QWidget *TabAlarms;
    QWidget *TabTestAlarms;
    QWidget *TabUsers;
    QWidget *TabExport;
    QPushButton *SaveOptions;
    QPushButton *BitBtn1;

    // "Ustawienia"
    QLineEdit *ProjectName;
    QPlainTextEdit *ProjectDesc;
    QCheckBox *AutoConnect;
    QCheckBox *UseBitmap;
    QLineEdit *bmp_x;
    QLineEdit *bmp_y;
    QComboBox *ValueShowWidth;
    QDateTimeEdit *PoolingTime;
    QComboBox *ChartDays;
    QDateTimeEdit *ChartSize;
    QLineEdit *ChartYMin;
    QLineEdit *ChartYMax;
    QComboBox *ChartXLabel;
    QCheckBox *UseChart;
    QComboBox *TableViewCol;
    QComboBox *TableViewSize;
    QCheckBox *TableViewMinMax;

    // "Grupy i podgrupy": group and subgroup names by combined group index (rows 1..210).
    QTableWidget *GroupNameTable;
    QCheckBox *NumbersInTreeView;
    QCheckBox *ValuesInProjectTree;
    QComboBox *TreeWidth;

    // "Komunikacja"
    struct SlotRow {
        QCheckBox *active;
        QComboBox *com;
        QComboBox *baudrate;
        QComboBox *data;
        QComboBox *stop;
        QComboBox *parity;
        QComboBox *flow; // never shown, loaded and applied all the same
    };
    std::array<SlotRow, OptionSlotCount> ComSlots; // comslot1_active .. comslot5_flow
    QCheckBox *ethslot1_active;
    QComboBox *trans_echo;
    QCheckBox *trans_time;
    QCheckBox *trans_statistic;
    QComboBox *tim_com;
    QComboBox *tim_eth;

    // "Zapis danych"
    QLineEdit *BufferSize;
    QDateTimeEdit *BufforTime;
    QComboBox *FileOnlineCut;
    QComboBox *FileOnlineTrig;
    QComboBox *FileOnlineBitmapTrig;
    QComboBox *FileAlarmsCut;
    QComboBox *FileAlarmsTrig;
    QComboBox *FileEventsCut;
    QComboBox *FileEventsTrig;
    QComboBox *file_sep;
    QComboBox *file_dot;

    // "Baza danych"
    QCheckBox *option_db_enable;
    QLineEdit *option_db_name;
    QLineEdit *option_db_user;
    QLineEdit *option_db_pass;
    QLineEdit *option_db_adr;
    QLineEdit *option_db_table;
    QComboBox *option_db_type;
    QPushButton *BitBtn4;
    QPlainTextEdit *DBMemo;

    // "Alarmowanie"
    QDateTimeEdit *Alarm1Time;
    QDateTimeEdit *Alarm2Time;
    QDateTimeEdit *AlarmComTime;
    QComboBox *Alarm1email;
    QComboBox *Alarm2email;
    QComboBox *AlarmComemail;
    QComboBox *AlarmProgemail;
    QComboBox *Alarm1sound;
    QComboBox *Alarm2sound;
    QComboBox *AlarmComsound;
    QComboBox *AlarmProgsound;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton4;
    QLineEdit *edit_rec;
    QLabel *label_subject;
    QLineEdit *edit_subject;
    QLabel *label_sender;
    QLineEdit *edit_sender;
    QLineEdit *edit_email;
    QLineEdit *edit_smtp;
    QLineEdit *edit_pass;
    QLineEdit *edit_user;
    QComboBox *combo_auth;
    QLineEdit *edit_port;
    QPushButton *BitBtn2;

    // "Alarm testowy": AlarmTest_1 .. AlarmTest_12 and their lists.
    std::array<QDateTimeEdit *, OptionTestAlarmCount> AlarmTest;
    std::array<QComboBox *, OptionTestAlarmCount> AlarmTestEmail;
    std::array<QComboBox *, OptionTestAlarmCount> AlarmTestProgram;
    QComboBox *Alarm_test_sound;
    QToolButton *SpeedButton5;

    // "Użytkownicy": the users grid, filled by the users page.
    UsersGrid *UserTable;

    // "Eksport"
    QComboBox *ftp_programid;
    QDateTimeEdit *ftp_time;
    QCheckBox *ftp_active;
    QCheckBox *ftp_zip;
    QLineEdit *ftp_pack;
    QLineEdit *ftp_hash;
    QLineEdit *ftp_prefix;
    QComboBox *ftp_dot;
    QComboBox *ftp_sep;
    QLineEdit *ftp_error_value;
    QComboBox *ftp_header;
    QCheckBox *html_active;
    QComboBox *html_cols;
    QPushButton *BitBtn3;

    // The sound lists and their play buttons, in the rows of SoundListChange.
    std::array<QComboBox *, OptionSoundCount> SoundLists() const;
    std::array<QToolButton *, OptionSoundCount> SoundButtons() const;

private:
    void BuildSettingsPage();
    void BuildGroupsPage();
    void BuildCommPage();
    void BuildFilesPage();
    void BuildDatabasePage();
    void BuildAlarmsPage();
    void BuildTestAlarmsPage();
    void BuildUsersPage();
    void BuildExportPage();
    void ConnectHandlers();
    // Whether the new name may be saved: when it names another project that already exists, the
    // operator is asked first.
    bool ConfirmProjectName(const ProjectRecord &settings);

    bool m_overwriteAgreed = false;
};

// Copies every setting of the record into the controls of the dialog. Values outside what a
// control can show (a list position past its last item, seconds past a picker's day or below its
// bound) are shown clamped; the record itself is not touched.
void LoadOptionsForm(TFOptions &form, const ProjectRecord &record);
// The same from the live project into the program's dialog.
void LoadOptionsForm();

// Reads every control into the settings of `into` (its devices, users and counts stay) and returns
// the number of fields that are not acceptable: an unconvertible number, an empty project name or
// one that cannot name the project folder. Failing fields are painted the invalid colour, clamped
// numbers the corrected colour.
int32_t ReadOptionsForm(TFOptions &form, ProjectRecord &into);
// ReadOptionsForm into a copy of the live project; the live project takes the copy's settings only
// when the count is 0 and `accept` (when given) agrees. Returns the count (1 when `accept` refused).
int32_t ApplyOptionsFromForm(TFOptions &form, const std::function<bool(const ProjectRecord &)> &accept = {});

} // namespace zorva
