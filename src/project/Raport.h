#pragma once

// The report dialog: asks for the report's name, author and remarks and for the outputs wanted,
// writes them into the project's folder "DataReports" and reports the result.
//
// The tables are read and the chart saved on the main thread when "Zapisz" is pressed; the two CSV
// files (and the look-up of the computer's name) are written on the files lane, and the result is
// shown when they are done. The controls keep their state between uses.

#include "platform/ProgramForm.h"

#include <QDateTime>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorva {

class TFReport : public ProgramForm {
    Q_OBJECT
public:
    explicit TFReport(QWidget *mainWindow);

    // The one way in: the report permission check, then the dialog shown modally (without
    // blocking the caller) when it passes. False when refused.
    bool OpenChecked();

    // "Zapisz": generates the report.
    void SaveOptionsClick();
    // "Anuluj": closes the dialog.
    void BitBtn1Click();

    // A report is being written: its result has not been shown yet.
    bool Generating() const { return m_generating; }

    QLineEdit *report_name;
    QLineEdit *report_author;
    QLineEdit *report_desc;
    QCheckBox *report_chart;
    QCheckBox *report_online;
    QCheckBox *report_data;
    QCheckBox *ShowFolder;
    QPushButton *SaveOptions;
    QPushButton *BitBtn1;
    QLabel *NoteTitle;
    QLabel *NoteText;

private:
    // The result of a report whose outputs have been written: its message (and, when none failed,
    // its program event), the close, then the folder when one is to be opened.
    void Finish(int failed, const QDateTime &time, const QString &name, const QString &author,
                const QString &folder);

    bool m_generating = false;
};

} // namespace zorva
