#include "recording/Databasefile.h"

#include "platform/FormatSettings.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"

#include <QStringList>

#include <cmath>

namespace zorva {

namespace {

QString Quoted(const QString &name)
{
    return SqlConnection::QuoteIdentifier(name);
}

// The type of an added column, by column kind.
const char *ColumnType(uint8_t kind)
{
    switch (kind) {
    case ValueColumn:
        return "FLOAT";
    case AlarmCodeColumn:
        return "VARCHAR(10) CHARACTER SET ascii";
    default:
        return nullptr;
    }
}

// The column lists of CREATE TABLE, by kind.
const char *TableColumns(uint8_t kind)
{
    switch (kind) {
    case DataTable:
        return "ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME";
    case TesmoSensorTable:
        return "id INT(6) UNSIGNED AUTO_INCREMENT PRIMARY KEY, sensor VARCHAR(16), extname VARCHAR(16), "
               "value FLOAT, valuetype VARCHAR(8), unit VARCHAR(8), exceedI FLOAT, alarmI VARCHAR(8), "
               "exceedII FLOAT, alarmII VARCHAR(8), alarm VARCHAR(8), rssi INT, dt DATETIME NULL, ts INT, "
               "type CHAR(1)";
    case SettingsTable:
        return "ID INT PRIMARY KEY AUTO_INCREMENT, NAME VARCHAR(64), A1_L FLOAT, A1_H FLOAT, A1_HIS FLOAT, "
               "A2_L FLOAT, A2_H FLOAT, A2_HIS FLOAT, UNIT VARCHAR(10), POSITION_1 VARCHAR(24), "
               "POSITION_2 VARCHAR(24), CH_C INT, CH_T INT, CH_S INT, DOT INT, LIMIT_EN INT, LIMIT_LO FLOAT, "
               "LIMIT_HI FLOAT";
    case EventsTable:
        return "ID INT PRIMARY KEY AUTO_INCREMENT, DT DATETIME, TYPE INT, NAME VARCHAR(64), VAL INT, "
               "DESCRIPTION INT";
    default:
        return nullptr;
    }
}

// The recording time in whole seconds: a DATETIME column keeps no fraction, and the server would
// cut it rather than round it.
SqlValue TimeValue(DateTimeValue time)
{
    QDateTime dateTime = FromDateTimeValue(time);
    dateTime.setTime(QTime(dateTime.time().hour(), dateTime.time().minute(), dateTime.time().second()));
    return dateTime;
}

// A reading or a setting rounded to its decimals, as it is shown; a number that is not finite
// cannot be stored and becomes NULL.
SqlValue Number(float value, uint32_t dot)
{
    if (!std::isfinite(value))
        return {};
    return FormatFixed(double(value), int(dot), QLatin1Char('.')).toDouble();
}

QString Placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QStringLiteral(", "));
}

// A group or subgroup name for the settings row: blanks become "_"; "NULL" as text for none.
QString PositionText(const char16_t *name, std::size_t units, bool present)
{
    if (!present)
        return QStringLiteral("NULL");
    return WideBufferToString(name, units).replace(u' ', u'_');
}

// The name of a value; empty for an index past the device's values.
QString ValueNameOf(const ComponentRecord &device, uint32_t value)
{
    return value < uint32_t(MaxValues) ? WideBufferToString(device.ValueName[value]) : QString();
}

} // namespace

QString ValueColumnName(const ComponentRecord &device, uint32_t value)
{
    return WideBufferToString(device.Name) + u'_' + ValueNameOf(device, value);
}

QString ColumnIdentity(const QString &column)
{
    QString identity;
    identity.reserve(column.size());
    for (const char32_t c : column.toUcs4()) {
        const char32_t upper = QChar::toUpper(c);
        identity += QString::fromUcs4(&upper, 1);
    }
    return identity;
}

QString CutToCharacters(const QString &text, qsizetype length)
{
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < length && units < text.size(); ++characters) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
                          && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

QString ExtName(const ComponentRecord &device, uint32_t value)
{
    return WideBufferToString(device.Comment) + u'_' + ValueNameOf(device, value);
}

QSet<QString> CollidingColumns(const MeasurementRow &row)
{
    QSet<QString> taken;
    QSet<QString> colliding;
    for (const MeasuredValue &value : row) {
        for (const QString &column : {value.column, value.column + AlarmCodeSuffix}) {
            const QString identity = ColumnIdentity(column);
            if (taken.contains(identity))
                colliding.insert(identity);
            taken.insert(identity);
        }
    }
    return colliding;
}

CDataBase::CDataBase(const SqlTimeouts &timeouts) : m_timeouts(timeouts)
{
    SetConnectionParams(QString(), QString(), QString(), QString());
}

CDataBase::~CDataBase()
{
    m_connected = false;
}

void CDataBase::SetConnectionParams(const QString &user, const QString &password, const QString &host,
                                    const QString &database)
{
    m_user = user;
    m_password = password;
    m_host = host;
    m_database = database;
    m_connected = false;
}

int32_t CDataBase::Connect()
{
    m_connected = m_connection.Connect(m_host, m_user, m_password, m_database, m_timeouts);
    return m_connected ? 0 : -1;
}

int32_t CDataBase::Disconnect()
{
    // Closed even when the flag was cleared by SetConnectionParams, so no connection outlives its batch.
    m_connection.Disconnect();
    m_connected = false;
    return 0;
}

int32_t CDataBase::Run(const QString &sql, const SqlParams &params)
{
    if (!m_connection.Execute(sql, params))
        return -1;
    return int32_t(qMin<qint64>(m_connection.AffectedRows(), INT32_MAX));
}

bool CDataBase::RefusedForData() const
{
    // SQLSTATE classes 22 (a value its column cannot take) and 23 (a key or a constraint).
    const QString state = m_connection.SqlState();
    return m_connection.IsConnected()
           && (state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23")));
}

int32_t CDataBase::CreateTable(const QString &table, uint8_t kind)
{
    const char *columns = TableColumns(kind);
    if (!m_connected || !columns)
        return -1;
    // The table's own character set: a server or database whose default is latin1 would refuse
    // (or lose) every name and text with a letter outside it, "ł" or "ż" among them.
    return Run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2) CHARACTER SET utf8mb4")
                   .arg(Quoted(table), QLatin1String(columns)));
}

int32_t CDataBase::AddColumn(const QString &table, const QString &column, uint8_t kind)
{
    const char *type = ColumnType(kind);
    if (!m_connected || !type)
        return -1;
    return Run(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(Quoted(table), Quoted(column), QLatin1String(type)));
}

int32_t CDataBase::DropTable(const QString &table)
{
    if (!m_connected)
        return -1;
    return Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quoted(table)));
}

int32_t CDataBase::DeleteRows(const QString &table)
{
    if (!m_connected)
        return -1;
    return Run(QStringLiteral("DELETE FROM %1").arg(Quoted(table)));
}

int32_t CDataBase::ColumnExists(const QString &table, const QString &column)
{
    // The server's "=" on names ignores accents as well as case, so it finds "Pompa_Cisnienie"
    // for "Pompa_Ciśnienie", which the server keeps as a column of its own: it only narrows the
    // rows, and the names it returns are compared here as the server compares columns. (LIKE
    // would take "_" and "%" in a name for wildcards.)
    SqlResult result;
    if (!m_connection.Query(QStringLiteral("SHOW COLUMNS FROM %1 WHERE Field = ?").arg(Quoted(table)), {column},
                            &result))
        return -1;
    const QString identity = ColumnIdentity(column);
    for (const QList<SqlValue> &row : std::as_const(result.rows)) {
        if (!row.isEmpty() && ColumnIdentity(row.front().toText()) == identity)
            return 1;
    }
    return 0;
}

int32_t CDataBase::TableReadable(const QString &table)
{
    SqlResult probe;
    return m_connection.Query(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(Quoted(table)), {}, &probe) ? 0 : -1;
}

int32_t CDataBase::HoldsTexts(const QString &table, const QStringList &columns, const QStringList &texts)
{
    SqlResult sets;
    if (!m_connection.Query(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                                           "AND CHARACTER_SET_NAME IS NOT NULL"),
                            {table}, &sets))
        return -1;
    QSet<QString> wanted;
    for (const QString &column : columns)
        wanted.insert(ColumnIdentity(column));
    QSet<QString> tried;
    // A character set changes each character on its own: the texts pass or fail as one.
    const QString all = texts.join(QString());
    for (const QList<SqlValue> &row : std::as_const(sets.rows)) {
        const QString set = row.value(1).toText();
        if (!wanted.contains(ColumnIdentity(row.value(0).toText())) || set == QLatin1String("utf8mb4")
            || tried.contains(set))
            continue;
        tried.insert(set);
        SqlResult same;
        const QString roundTrip = QStringLiteral("SELECT CONVERT(CONVERT(? USING %1) USING utf8mb4) "
                                                 "COLLATE utf8mb4_bin = ?");
        if (!m_connection.Query(roundTrip.arg(Quoted(set)), {all, all}, &same)
            || same.rows.size() != 1)
            return -1;
        if (same.rows.front().value(0).toInteger() != 1)
            return 0;
    }
    return 1;
}

int32_t CDataBase::ConvertToUtf8mb4(const QString &table)
{
    if (!m_connected)
        return -1;
    return Run(QStringLiteral("ALTER TABLE %1 CONVERT TO CHARACTER SET utf8mb4").arg(Quoted(table)));
}

int32_t CDataBase::InsertRecord(const QString &table, uint8_t kind, DateTimeValue time,
                                const InsertArguments &arguments)
{
    if (!m_connected)
        return -1;
    if (!TableColumns(kind) || ((kind == DataTable || kind == TesmoSensorTable) && !arguments.values)
        || (kind == SettingsTable && !arguments.project))
        return -1;
    // A missing table or a lost connection ends here, before any INSERT.
    if (TableReadable(table) != 0)
        return -1;

    const SqlValue dateTime = TimeValue(time);
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES %3");
    switch (kind) {
    case DataTable: {
        const QSet<QString> colliding = CollidingColumns(*arguments.values);
        QStringList columns{QStringLiteral("DT")};
        SqlParams params{dateTime};
        const auto add = [&](const QString &column, const SqlValue &param) {
            if (colliding.contains(ColumnIdentity(column)))
                return;
            columns << Quoted(column);
            params << param;
        };
        for (const MeasuredValue &value : *arguments.values) {
            const bool missing = value.reading == NoValue;
            add(value.column, missing ? SqlValue() : Number(value.reading, value.dot));
            add(value.column + AlarmCodeSuffix, missing ? QStringLiteral("E----") : value.alarmCode);
        }
        return Run(insert.arg(Quoted(table), columns.join(QStringLiteral(", ")),
                              u'(' + Placeholders(params.size()) + u')'),
                   params);
    }
    case TesmoSensorTable: {
        const MeasurementRow &values = *arguments.values;
        // No row, no statement: the server would refuse an INSERT without values.
        if (values.empty())
            return -1;
        const auto rowParams = [&dateTime](const MeasuredValue &value) {
            return SqlParams{CutToCharacters(value.column, TesmoTextLength),
                             CutToCharacters(value.extName, TesmoTextLength),
                             value.reading == NoValue ? SqlValue() : Number(value.reading, value.dot), dateTime,
                             QStringLiteral("d")};
        };
        SqlParams params;
        params.reserve(qsizetype(values.size()) * 5);
        for (const MeasuredValue &value : values)
            params << rowParams(value);
        const QString row = QStringLiteral("(?, ?, ?, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, ?, NULL, ?)");
        const QString columns = QStringLiteral("SENSOR, EXTNAME, VALUE, VALUETYPE, UNIT, EXCEEDI, ALARMI, EXCEEDII, "
                                               "ALARMII, ALARM, RSSI, DT, TS, TYPE");
        const int32_t all = Run(
            insert.arg(Quoted(table), columns, QStringList(qsizetype(values.size()), row).join(QStringLiteral(", "))),
            params);
        if (all != -1 || !RefusedForData())
            return all;
        // One row the table cannot take (a name its character set cannot hold, say) costs no other:
        // each row on its own, as long as the server refuses rows only for what they hold.
        int32_t stored = 0;
        bool sending = true; // until a row is refused for another reason (the connection gone, say)
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (sending && Run(insert.arg(Quoted(table), columns, row), rowParams(values[i])) != -1) {
                ++stored;
                continue;
            }
            sending = sending && RefusedForData();
            if (arguments.refused)
                arguments.refused->push_back(i);
        }
        return stored == 0 ? -1 : stored;
    }
    case SettingsTable: {
        const ProjectRecord &project = *arguments.project;
        if (arguments.device < 0 || uint32_t(arguments.device) >= DevicesInUse(project) || arguments.value < 0)
            return -1;
        const ComponentRecord &device = project.Components[arguments.device];
        const uint32_t v = uint32_t(arguments.value);
        if (v >= ValuesOf(device))
            return -1;
        const uint32_t dot = device.Dot[v];
        const bool inGroup = device.Group >= 1 && device.Group <= uint32_t(MaxGroups);
        const GroupRecord *group = inGroup ? &project.Groups[device.Group - 1] : nullptr;
        const bool inSubGroup = group && device.SubGroup >= 1 && device.SubGroup <= uint32_t(MaxSubGroups);
        const SqlParams params{
            ValueColumnName(device, v),
            Number(device.Alarm1LO[v], dot),
            Number(device.Alarm1HI[v], dot),
            Number(device.Alarm1Hysteresis[v], dot),
            Number(device.Alarm2LO[v], dot),
            Number(device.Alarm2HI[v], dot),
            Number(device.Alarm2Hysteresis[v], dot),
            WideBufferToString(device.Unit[v]),
            group ? PositionText(group->Name, std::size(group->Name), true) : PositionText(nullptr, 0, false),
            inSubGroup ? PositionText(group->SubGroupName[device.SubGroup - 1],
                                      std::size(group->SubGroupName[device.SubGroup - 1]), true)
                       : PositionText(nullptr, 0, false),
            // A colour is a bit pattern in blue-green-red order; the INT column takes it signed.
            int32_t(device.ChartColor[v]),
            qint64(device.ChartType[v]),
            qint64(device.ChartSize[v]),
            qint64(dot),
            qint64(device.LimitEn[v]),
            Number(device.LimitLoValue[v], dot),
            Number(device.LimitHiValue[v], dot),
        };
        return Run(insert.arg(Quoted(table),
                              QStringLiteral("NAME, A1_L, A1_H, A1_HIS, A2_L, A2_H, A2_HIS, UNIT, POSITION_1, "
                                             "POSITION_2, CH_C, CH_T, CH_S, DOT, LIMIT_EN, LIMIT_LO, LIMIT_HI"),
                              u'(' + Placeholders(params.size()) + u')'),
                   params);
    }
    case EventsTable:
        return Run(insert.arg(Quoted(table), QStringLiteral("DT, TYPE, NAME, VAL, DESCRIPTION"),
                              QStringLiteral("(?, ?, ?, ?, ?)")),
                   {dateTime, arguments.type, arguments.name, arguments.value, arguments.description});
    default:
        return -1;
    }
}

} // namespace zorva
