#pragma once

// The open-project dialog: lists the project folders, previews and checks a project file, opens
// it or starts a new project; at start it opens the only sound project by itself.

#include "project/MainForms.h"
#include "record/PasswordConversion.h"

#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zorva {

class TFMain;
struct ProjectRecord;

// What the checks of a project file found.
enum class ProjectFileCheck {
    Missing,      // no "main.proj" in the folder
    Damaged,      // shorter than a record, unreadable, its checksum differs, or its counts lie
                  // outside the ranges the program stores
    OtherVersion, // written by another version of the program
    UnsafeName,   // its project name cannot name a project folder
    Sound,
};

// Reads the file once into the record (zeroed first, so nothing of an earlier file shows through)
// and checks it.
ProjectFileCheck CheckProjectFile(const QString &path, ProjectRecord &record, uint32_t programVersion);

// Lists the names of the sub-folders of `folder` into the list, in the order the folder gives
// them, and stores their number in the main window's ProjectFolderCount.
void ListProjectFolders(TFMain &main, QListWidget *list, const QString &folder);

class TFOpen : public ProgramForm {
    Q_OBJECT
public:
    explicit TFOpen(TFMain *mainWindow);

private:
    TFMain &m_main;

public:

    // The start-up choice: opens the only project when it is sound (and starts transmission when
    // it asks for that); otherwise shows the list modally.
    void FormCreate();
    void RefreshProjectList();
    void ProjectListClick();
    void OpenButtonClick();
    void BitBtn1Click();

    // The project file of the entry last previewed; "-" after a failed preview.
    QString SelectedProjectFile;
    // The digests of the plain passwords of the project opened last, made in the background.
    PlainPasswordConversion PasswordConversion;

    QListWidget *ProjectList;
    QLabel *Label1; // name
    QLabel *Label3; // version
    QLabel *Label5; // date of the last save
    QLabel *Label2; // number of devices
    QLabel *Label4; // remarks
    QPlainTextEdit *ProjectDesc;
    QPushButton *BitBtn1;
    QPushButton *OpenButton;

private:
    void ShowPreview(ProjectFileCheck check);
    void SetValueLabels(const QString &text);
    // Opens the project in PreviewProjectRecord, which has just passed its checks.
    void OpenPreviewedProject();
    void LogUserOut();
};

} // namespace zorva
