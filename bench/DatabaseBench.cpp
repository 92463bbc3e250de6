// The database figures against a private MariaDB server: how many values the own data table can
// hold on the server's defaults, a recording step of the whole project on the I/O worker (connect,
// probe, insert, disconnect), and the polling cycle against pymodbus while every recording step
// meets a stopped server or one that never answers, divided by the cycle without database
// recording. Plain timing main; run from a Release build.

#include "BenchSupport.h"
#include "PollingSupport.h"

#include "peers/LoopbackPorts.h"
#include "peers/MariaDbPeer.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "recording/DatabaseRecording.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace zorva;
using test::MariaDbPeer;

namespace {

constexpr int Runs = 20;

QString Column(int n)
{
    return QStringLiteral("U%1_W%2").arg(n / MaxValues, 3, 10, QLatin1Char('0')).arg(n % MaxValues);
}

// The own data table's statement with n value column pairs, as the program makes it (utf8mb4,
// alarm-code columns in ascii), with the table options after it.
QString CreateDataTable(const QString &table, int n, const QString &options)
{
    QStringList columns{QStringLiteral("ID INT PRIMARY KEY AUTO_INCREMENT"), QStringLiteral("DT DATETIME")};
    for (int i = 0; i < n; ++i) {
        columns << SqlConnection::QuoteIdentifier(Column(i)) + QStringLiteral(" FLOAT")
                << SqlConnection::QuoteIdentifier(Column(i) + AlarmCodeSuffix)
                       + QStringLiteral(" VARCHAR(10) CHARACTER SET ascii");
    }
    return QStringLiteral("CREATE TABLE %1 (%2) CHARACTER SET utf8mb4 %3")
        .arg(SqlConnection::QuoteIdentifier(table), columns.join(QStringLiteral(", ")), options);
}

// The most value columns a table of these options takes: the server refuses the table beyond.
int MostValues(SqlConnection &connection, const QString &options)
{
    int low = 0, high = 2100;
    while (low < high) {
        const int n = (low + high + 1) / 2;
        connection.Execute(QStringLiteral("DROP TABLE IF EXISTS probe"));
        if (connection.Execute(CreateDataTable(QStringLiteral("probe"), n, options)))
            low = n;
        else
            high = n - 1;
    }
    connection.Execute(QStringLiteral("DROP TABLE IF EXISTS probe"));
    return low;
}

// A project of `values` values, nine to a device, with readings and names as Column() gives them.
void MakeProject(int values)
{
    std::memset(&Project, 0, sizeof Project);
    for (int n = 0; n < values; ++n) {
        ComponentRecord &device = Project.Components[n / MaxValues];
        CopyStringToWideBuffer(device.Name, QStringLiteral("U%1").arg(n / MaxValues, 3, 10, QLatin1Char('0')));
        CopyStringToWideBuffer(device.ValueName[n % MaxValues], QStringLiteral("W%1").arg(n % MaxValues));
        device.Count = uint32_t(n % MaxValues + 1);
        device.Dot[n % MaxValues] = 2;
        CurrentValues[n / MaxValues][n % MaxValues].store(float(n) * 0.25f);
        Project.DeviceCount = uint32_t(n / MaxValues + 1);
    }
}

void UseServer(const QString &host, uint32_t type, const QString &table = QString())
{
    Project.option_db_enable = 1;
    CopyStringToWideBuffer(Project.option_db_user, MariaDbPeer::user());
    CopyStringToWideBuffer(Project.option_db_pass, MariaDbPeer::password());
    CopyStringToWideBuffer(Project.option_db_adr, host);
    CopyStringToWideBuffer(Project.option_db_name, MariaDbPeer::database());
    Project.option_db_type = type;
    CopyStringToWideBuffer(Project.option_db_table, table);
}

// Recording steps on the worker, each from the post to the end of its batch; false when one failed.
bool TimeSteps(const char *what, CDataBase &database)
{
    const DatabaseSettings settings = DatabaseSettingsOf(Project);
    const MeasurementRow row = TakeMeasurementRow(Project);
    bool allWritten = true;
    const std::vector<double> samples = bench::Time(Runs, [&] {
        DatabaseLane().Post([&] {
            const MeasurementOutcome outcome = WriteMeasurementsToDatabase(database, settings, row, NowDateTimeValue());
            allWritten = allWritten && outcome.written;
        });
        DatabaseLane().WaitIdle(std::chrono::seconds(60));
    });
    bench::Report(what, samples, 100);
    if (!allWritten)
        std::printf("  (a step was not written)\n");
    return allWritten;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MariaDbPeer server;
    if (!server.Start()) {
        std::printf("no MariaDB server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    SqlConnection connection;
    if (!connection.Connect(server.host(), MariaDbPeer::user(), MariaDbPeer::password(), MariaDbPeer::database())) {
        std::printf("cannot connect: %s\n", qPrintable(connection.ErrorText()));
        return 1;
    }
    auto database = std::make_shared<CDataBase>();
    SetDatabaseObject(database);

    // What the own data table holds: with one-byte alarm codes InnoDB's limit of columns comes
    // before its row limit.
    const int innodb = MostValues(connection, QString());
    const int aria = MostValues(connection, QStringLiteral("ENGINE=Aria"));
    std::printf("own data table, values it holds: InnoDB %d, Aria %d\n", innodb, aria);

    MakeProject(innodb);
    UseServer(server.host(), OwnTables);
    connection.Execute(CreateDataTable(DataTableName, innodb, QString()));
    TimeSteps(qPrintable(QStringLiteral("recording step, own table, InnoDB, %1 values").arg(innodb)), *database);

    // No engine takes the own table with 1,800 values (two columns each); the program's own part of
    // such a step is reading the row on the main thread.
    MakeProject(MaxDevices * MaxValues);
    connection.Execute(QStringLiteral("DROP TABLE ") + DataTableName);
    if (!connection.Execute(CreateDataTable(DataTableName, MaxDevices * MaxValues, QStringLiteral("ENGINE=Aria"))))
        std::printf("own table of 1800 values refused: %s\n", qPrintable(connection.ErrorText()));
    bench::Report("main thread: reading the row of 1800 values", bench::Time(Runs, [] { TakeMeasurementRow(Project); }), 5);

    UseServer(server.host(), TesmoTable, QStringLiteral("czujniki"));
    database->SetConnectionParams(MariaDbPeer::user(), MariaDbPeer::password(), server.host(), MariaDbPeer::database());
    database->Connect();
    database->CreateTable(QStringLiteral("czujniki"), TesmoSensorTable);
    database->Disconnect();
    TimeSteps("recording step, TESMO table, 1800 rows", *database);

    // The polling side: 20 devices on the Ethernet slot, recording every second.
    test::ModbusPeer tcp;
    if (!tcp.Start(test::ModbusPeer::Framing::Tcp, polling::Units(20))) {
        std::printf("no TCP slave: %s\n", qPrintable(tcp.errorText()));
        return 1;
    }
    const auto transmit = [&tcp](const QString &host) {
        polling::ResetProject(1);
        polling::AddDevices(20, 2, EthSlot, tcp.port());
        Project.BufforTime = 1;
        UseServer(host, OwnTables);
        Project.option_db_enable = host.isEmpty() ? 0 : 1;
        TransmissionHooks hooks;
        hooks.recordDue = [](DateTimeValue time) {
            RunOnMainThread([time] {
                if (Project.option_db_enable != 0)
                    RecordDatabase(time);
            });
        };
        return polling::Transmit({EthSlot}, QString(), 12000, std::move(hooks));
    };
    // The floor is the grid's, never a measured run (which may itself hold a timeout).
    const double floor = polling::EthernetCycleFloorMs(20, polling::FrameGapTicks);
    polling::ReportRatio("20 devices, Ethernet slot, no database", transmit(QString()), floor, 1.05);
    server.StopServer();
    polling::ReportRatio("... database server stopped", transmit(server.host()), floor, 1.05);
    std::printf("  [load %s]\n", bench::LoadAverage().c_str());
    test::SilentListener silent;
    if (silent.Start()) {
        polling::ReportRatio("... database server never answers", transmit(QStringLiteral("127.0.0.1:%1").arg(silent.port())),
                             floor, 1.05);
        std::printf("  [load %s]\n", bench::LoadAverage().c_str());
    }
    DatabaseLane().Stop(std::chrono::seconds(30));
    SetDatabaseObject(nullptr);
    return 0;
}
