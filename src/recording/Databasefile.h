#pragma once

// The database access object: the program's one gateway to the MySQL server. It keeps the four
// connection settings and whether the connection is open, and builds every statement the program
// sends: the tables, the value columns, the column probe, and the rows of the four table kinds.
// The connection is opened for each batch of statements and closed after it. Every table is made
// in utf8mb4 whatever the server's or the database's default, so that every name and text of a
// project can be stored; the alarm-code columns, which hold only "EDCBA-", are ascii.
//
// Every value travels as a parameter of a prepared statement; table and column names are quoted
// identifiers. Every operation but the constructor, the destructor and SetConnectionParams returns
// -1 on any failure, otherwise the rows the statement changed (0 for table changes); nothing is
// reported or logged here, the callers report. One object is used by one thread at a time (the
// program's database lane).

#include "platform/DateTimeValue.h"
#include "platform/SqlConnection.h"
#include "record/Limits.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace zorva {

struct ComponentRecord;
struct ProjectRecord;

enum TableKind : uint8_t {
    DataTable = 0,        // "ZORVA_DATA": one row per recording, a column pair per value
    TesmoSensorTable = 1, // the TESMO sensor layout: one row per value and recording
    SettingsTable = 3,    // "ZORVA_SETTINGS": one row per value with its settings
    EventsTable = 4,      // "ZORVA_EVENTS": one row per logged event
};

enum ColumnKind : uint8_t {
    ValueColumn = 0,     // FLOAT
    AlarmCodeColumn = 2, // VARCHAR(10)
};

inline const QString DataTableName = QStringLiteral("ZORVA_DATA");
inline const QString EventsTableName = QStringLiteral("ZORVA_EVENTS");
inline const QString SettingsTableName = QStringLiteral("ZORVA_SETTINGS");
inline const QString AlarmCodeSuffix = QStringLiteral("_AL");

// The TESMO layout's text columns (sensor, extname) are VARCHAR(16); the texts are cut to this many
// characters here, as a strict server refuses a longer one and a lenient one would cut it anyway.
inline constexpr qsizetype TesmoTextLength = 16;

// The value column of a value: device name, "_" and value name, exactly as stored.
QString ValueColumnName(const ComponentRecord &device, uint32_t value);
// A column name as the server tells column names apart: each character in upper case by itself,
// no accent dropped ("Ciśnienie" and "Cisnienie" are two columns, "ß" stays one letter). Two
// names with the same identity are one column.
QString ColumnIdentity(const QString &column);
// The first `length` characters of the text; a character outside the basic plane counts as one.
QString CutToCharacters(const QString &text, qsizetype length);
// The TESMO extname of a value: device comment, "_" and value name.
QString ExtName(const ComponentRecord &device, uint32_t value);

// One value of a recording step, as read on the main thread.
struct MeasuredValue {
    int32_t device = 0; // the device's index in the project
    QString column;    // ValueColumnName: the data table's column, the TESMO sensor name
    QString extName;   // device comment, "_" and value name: the TESMO extname
    float reading = NoValue;
    uint32_t dot = 0;  // decimals the reading is rounded to
    QString alarmCode; // "EDCBA" letters or "-" per raised alarm; "E----" for a missing reading
};
using MeasurementRow = std::vector<MeasuredValue>;

// The columns that a data row of these values would name more than once (two devices of one name,
// say), by ColumnIdentity. The row leaves them out: the server refuses a row that names a column
// twice, and which of the values belongs there cannot be told.
QSet<QString> CollidingColumns(const MeasurementRow &row);

// What an insert reads besides the time; each kind reads its own part and ignores the rest.
struct InsertArguments {
    const MeasurementRow *values = nullptr; // kinds 0 and 1, in project order
    const ProjectRecord *project = nullptr; // kind 3: the settings of `device`'s value `value`
    int32_t device = 0;
    int32_t value = 0;                      // kinds 3 and 4
    QString name;                           // kind 4
    int32_t type = 0;                       // kind 4
    int32_t description = 0;                // kind 4
    // Kind 1: where the indices (into `values`) of the rows that the server refused go, when it
    // refused the whole statement for the data of some row and the rows were sent one by one.
    std::vector<std::size_t> *refused = nullptr;
};

class CDataBase {
public:
    // Empty settings, not connected; opens nothing. The timeouts bound every connect and statement.
    explicit CDataBase(const SqlTimeouts &timeouts = {});
    ~CDataBase();
    CDataBase(const CDataBase &) = delete;
    CDataBase &operator=(const CDataBase &) = delete;

    // Stores the settings and clears the connected flag. host may carry ":port".
    void SetConnectionParams(const QString &user, const QString &password, const QString &host,
                             const QString &database);

    // 0 and connected, or -1 and not connected.
    int32_t Connect();
    // Closes whatever is open; 0.
    int32_t Disconnect();

    // CREATE TABLE IF NOT EXISTS with the column list of the kind; -1 for another kind.
    int32_t CreateTable(const QString &table, uint8_t kind);
    // ALTER TABLE ... ADD with the type of the column kind; -1 for another kind.
    int32_t AddColumn(const QString &table, const QString &column, uint8_t kind);
    // DROP TABLE IF EXISTS.
    int32_t DropTable(const QString &table);
    // DELETE FROM the table: every row; the rows deleted.
    int32_t DeleteRows(const QString &table);
    // 1 when the table has a column that is the same column as `column` to the server (same
    // ColumnIdentity), 0 when it has none, -1 when the probe fails (no such table, no connection).
    int32_t ColumnExists(const QString &table, const QString &column);
    // 0 when the table can be read (SELECT * ... LIMIT 0), -1 when not (no such table, no right,
    // no connection).
    int32_t TableReadable(const QString &table);
    // 1 when each of the named text columns of the table holds every one of the texts unchanged,
    // 0 when one does not (a latin1 column and a "ż"), -1 when the probe fails.
    int32_t HoldsTexts(const QString &table, const QStringList &columns, const QStringList &texts);
    // ALTER TABLE ... CONVERT TO CHARACTER SET utf8mb4: every text column of the table, its data kept.
    int32_t ConvertToUtf8mb4(const QString &table);
    // Probes the table (SELECT * ... LIMIT 0), then sends the INSERT of the kind; the rows inserted.
    // The data row leaves out its CollidingColumns. TESMO rows that the server refuses as one
    // statement for the data of a row are sent one by one; the rows stored then, or -1 for none.
    int32_t InsertRecord(const QString &table, uint8_t kind, DateTimeValue time, const InsertArguments &arguments);

    const QString &User() const { return m_user; }
    const QString &Host() const { return m_host; }
    const QString &Database() const { return m_database; }
    bool Connected() const { return m_connected; }
    const SqlTimeouts &Timeouts() const { return m_timeouts; }
    // The server's or the client library's error number of the last failure (1146 no such table,
    // 1142 a command the account may not use), 0 for a failure found before anything was sent;
    // and its text, which never holds the password.
    unsigned LastError() const { return m_connection.ErrorCode(); }
    QString LastErrorText() const { return m_connection.ErrorText(); }

private:
    int32_t Run(const QString &sql, const SqlParams &params = {});
    // The last statement was refused for the data it carried, and the connection is still there.
    bool RefusedForData() const;

    const SqlTimeouts m_timeouts;
    SqlConnection m_connection;
    QString m_user;
    QString m_password; // held in memory for the connection only; never logged or shown
    QString m_host;
    QString m_database;
    bool m_connected = false;
};

} // namespace zorva
