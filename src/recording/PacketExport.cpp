#include "recording/PacketExport.h"

#include "comm/Transmision.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/WholeFile.h"
#include "platform/ZipArchive.h"
#include "record/RecordCounts.h"
#include "recording/EventLog.h"
#include "recording/Notification.h"
#include "recording/RecordFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zorva {

QString ExportFileName;
uint32_t ExportRecordsLeft = 0;

namespace {

PacketExportHooks Hooks;
// The project whose folder and header the started file belongs to. Main thread.
QString ExportFileProject;
// The refusal reported last: reported once until a step goes through or transmission starts.
// Main thread.
QString LastRefusal;

// How long a start of transmission waits for the files lane to name the leftover it continues.
constexpr std::chrono::seconds LeftoverChoiceLimit{5};

// Free names for a packet whose name is taken in "Send": P..._1.csv, P..._2.csv and so on.
constexpr int MaxNameTries = 1000;
// Finished files waiting for their move, at most this many; the files themselves stay on disk.
constexpr std::size_t MaxUnsent = 10000;

void StartProgram(uint32_t programSetting)
{
    if (Hooks.startProgram)
        Hooks.startProgram(programSetting);
    else
        RunExternalProgram(programSetting);
}

void ReportError(const QString &text)
{
    if (Hooks.reportError)
        Hooks.reportError(text);
    else
        LogProgramEvent(text);
}

QString FailureText(const QString &what)
{
    return QStringLiteral("Eksport paczki danych: ") + what + QStringLiteral(" - zakończono błędem");
}

// A refused step writes nothing and is not counted.
void Refuse(const QString &what)
{
    const QString text = FailureText(what);
    if (text == LastRefusal)
        return;
    LastRefusal = text;
    ReportError(text);
}

QString FileStamp(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return IntToStrZeroPad(uint32_t(date.year()), 4) + IntToStrZeroPad(uint32_t(date.month()), 2)
         + IntToStrZeroPad(uint32_t(date.day()), 2) + QLatin1Char('_') + IntToStrZeroPad(uint32_t(clock.hour()), 2)
         + IntToStrZeroPad(uint32_t(clock.minute()), 2) + IntToStrZeroPad(uint32_t(clock.second()), 2);
}

// A header text stays on its line: each line break becomes a blank.
QString HeaderText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString HeaderLines(const ProjectRecord &settings)
{
    return QStringLiteral("hash=") + HeaderText(WideBufferToString(settings.ftp_hash))
         + QStringLiteral("\nfilter=none,1\n")
         + QStringLiteral("reduction=") + QString::number(uint64_t(settings.ftp_time) * 1000) + QStringLiteral(",1,")
         + QString::number(settings.ftp_pack) + QStringLiteral("\nchunk=2\n");
}

QString ValueLabel(const ComponentRecord &device, uint32_t value, uint32_t header)
{
    const QString name = WideBufferToString(device.Name);
    const QString valueName = WideBufferToString(device.ValueName[value]);
    switch (header) {
    case 0:
        return name + QStringLiteral(" # ") + valueName;
    case 1:
        return name;
    case 2:
        return valueName;
    case 3:
        return name + QLatin1Char('_') + valueName;
    default:
        return {};
    }
}

// ---- The file work, on the files lane only ----

struct PacketFile {
    QString folder; // the project's "DataExport"
    QString name;
    bool zip = false;
    uint32_t program = 0;
};

struct PacketWrite {
    PacketFile file;
    QByteArray header; // goes first into a file that is not there yet
    QByteArray line;
    bool finish = false;
};

// Finished files whose move failed, oldest first; each later step tries them again.
std::deque<PacketFile> Unsent;

// Record lines that a full disk kept out of their files, oldest first, each with the finish of
// its packet when it was the last line. They are written before any newer line of the same file,
// at the next steps, so a packet gets every record in order once there is space again, and only
// then is it finished. Bounded: a line beyond the bound is lost.
std::deque<PacketWrite> Waiting;
qsizetype WaitingBytes = 0;
constexpr qsizetype MaxWaitingBytes = 32 * 1024 * 1024;
// Packets that lost a record (an error other than a full disk, or a line beyond the bound): they
// lack records, so they are never sent and stay in "DataExport".
QSet<QString> Incomplete;
// A write failed and none has succeeded since: a run of failures is reported once.
bool WritesFailing = false;

QString PathOf(const PacketFile &file)
{
    return file.folder + QLatin1Char('/') + file.name;
}

QString ArchiveName(const QString &csvName)
{
    return csvName.chopped(3) + QStringLiteral("zip");
}

// Any entry of the folder, a link that leads nowhere included.
bool Taken(const QString &path)
{
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

// The name the packet takes in "Send": its own, or the first free numbered one. The archive's
// name counts as taken as well when the packet is zipped.
QString FreeSendName(const PacketFile &file, const QString &sendFolder)
{
    const QString stem = file.name.endsWith(QLatin1String(".csv")) ? file.name.chopped(4) : file.name;
    for (int n = 0; n < MaxNameTries; ++n) {
        const QString name = n == 0 ? file.name : stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".csv");
        const bool taken = Taken(sendFolder + QLatin1Char('/') + name)
                        || (file.zip && Taken(sendFolder + QLatin1Char('/') + ArchiveName(name)));
        if (!taken)
            return name;
    }
    return {};
}

void PostProgramStart(uint32_t programSetting)
{
    RunOnMainThread([programSetting] { StartProgram(programSetting); });
}

void PostError(const QString &text, const QString &detail)
{
    if (!detail.isEmpty())
        qWarning("Packet export: %s", qUtf8Printable(detail));
    RunOnMainThread([text] { ReportError(text); });
}

enum class SendResult { Done, NotMoved };

// Moves a finished file to "Send" (never over another file), zips it there when asked and starts
// the program, once, for the packet that is now in "Send". A file that is gone (moved away or
// deleted by hand) has nothing to send. An archive that fails leaves the file in "Send" unpacked
// and starts nothing.
SendResult SendPacket(const PacketFile &file)
{
    const QString source = PathOf(file);
    if (!QFileInfo::exists(source))
        return SendResult::Done;
    const QString sendFolder = file.folder + QStringLiteral("/Send");
    const QString name = FreeSendName(file, sendFolder);
    const QString target = sendFolder + QLatin1Char('/') + name;
    // rename refuses an existing target, so a file that appeared meanwhile is never replaced.
    if (name.isEmpty() || !QFile::rename(source, target))
        return SendResult::NotMoved;
    if (file.zip) {
        const QString archive = sendFolder + QLatin1Char('/') + ArchiveName(name);
        QString error;
        const bool packed = Hooks.writeArchive ? Hooks.writeArchive(target, archive, &error)
                                               : WriteZipArchive(target, archive, &error);
        if (!packed) {
            PostError(FailureText(QStringLiteral("archiwum ZIP ") + ArchiveName(name)), error);
            return SendResult::Done;
        }
        QFile::remove(target);
    }
    PostProgramStart(file.program);
    return SendResult::Done;
}

void RetryUnsent()
{
    while (!Unsent.empty()) {
        if (SendPacket(Unsent.front()) == SendResult::NotMoved)
            return;
        Unsent.pop_front();
    }
}

// The packet's last line is through: a whole packet goes to "Send" (or waits for a later move); a
// packet that lost a record stays where it is.
void FinishPacket(const PacketFile &file)
{
    const bool incomplete = Incomplete.remove(PathOf(file));
    if (incomplete && QFileInfo::exists(PathOf(file))) {
        PostError(FailureText(QStringLiteral("niepełny plik ") + file.name
                              + QStringLiteral(" pozostaje w folderze DataExport")),
                  QString());
        return;
    }
    if (incomplete || SendPacket(file) == SendResult::Done)
        return;
    PostError(FailureText(QStringLiteral("przeniesienie pliku ") + file.name + QStringLiteral(" do folderu Send")),
              QString());
    if (Unsent.size() == MaxUnsent)
        Unsent.pop_front();
    Unsent.push_back(file);
}

void ReportWriteFailure(const PacketFile &file, int error)
{
    if (std::exchange(WritesFailing, true))
        return;
    PostError(FailureText(QStringLiteral("zapis pliku ") + file.name), QString::fromLocal8Bit(std::strerror(error)));
}

// Writes the waiting lines in order. A line that meets a full disk waits, and holds back the later
// lines of its file; a line that fails otherwise is lost, as a write that fails for good.
void WriteWaiting()
{
    QSet<QString> held;
    for (auto next = Waiting.begin(); next != Waiting.end();) {
        const QString path = PathOf(next->file);
        if (held.contains(path)) {
            ++next;
            continue;
        }
        int error = 0;
        if (AppendWholeOrNothing(path, next->line, next->header, &error)) {
            WritesFailing = false;
        } else {
            ReportWriteFailure(next->file, error);
            if (IsOutOfSpace(error)) {
                held.insert(path);
                ++next;
                continue;
            }
            Incomplete.insert(path);
        }
        const PacketWrite done = std::move(*next);
        WaitingBytes -= done.line.size() + done.header.size();
        next = Waiting.erase(next);
        if (done.finish)
            FinishPacket(done.file);
    }
}

void WritePacket(const PacketWrite &write)
{
    RetryUnsent();
    const qsizetype size = write.line.size() + write.header.size();
    if (WaitingBytes + size > MaxWaitingBytes) {
        // The record is lost: its packet can never be whole.
        Incomplete.insert(PathOf(write.file));
        if (write.finish)
            FinishPacket(write.file);
        return;
    }
    WaitingBytes += size;
    Waiting.push_back(write);
    WriteWaiting();
}

// The header lines hold no line break of their own: every line feed ends a line.
QByteArray HeaderBytes(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); // the files' text-mode line ends
    return ToCodePage(text, CodePageId::Windows1250);
}

// Only the record's own line end becomes the files' CR LF: a line break inside a quoted label is
// written as the label holds it.
QByteArray RecordBytes(const QString &line)
{
    return ToCodePage(line.chopped(1), CodePageId::Windows1250) + "\r\n";
}

// What a packet file holds whole: the length up to the end of its last whole line and the record
// lines in it. A file that begins with "hash=" leads with the four header lines; a line break
// inside a quoted field belongs to its record.
struct WholeLines {
    qint64 length = 0;
    qint64 records = 0;
};

std::optional<WholeLines> ScanPacket(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr int HeaderLineCount = 4;
    int headerLeft = file.peek(5) == "hash=" ? HeaderLineCount : 0;
    bool quoted = false;
    qint64 offset = 0;
    WholeLines whole;
    for (;;) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        for (const char ch : chunk) {
            ++offset;
            if (ch == '"' && headerLeft == 0) {
                quoted = !quoted;
            } else if (ch == '\n' && !quoted) {
                if (headerLeft > 0)
                    --headerLeft;
                else
                    ++whole.records;
                whole.length = offset;
            }
        }
    }
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return whole;
}

// The packet files that an earlier run, or a project opened in between, left in a "DataExport":
// regular files named as packets are, other than those this run still works on.
QStringList LeftoverPackets(const QString &folder, const QString &current)
{
    static const QRegularExpression PacketName(QStringLiteral("\\d{8}_\\d{6}\\.csv$"));
    QSet<QString> busy{current};
    for (const PacketWrite &write : Waiting)
        busy.insert(write.file.name);
    for (const PacketFile &file : Unsent)
        busy.insert(file.name);
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (PacketName.match(entry.fileName()).hasMatch() && !busy.contains(entry.fileName()))
            names.append(entry.fileName());
    }
    return names;
}

// Cuts a leftover back to its last whole line (a crash may have torn the line it was writing) and
// tells how many records it keeps; nothing when it cannot be read or cut, and it is then left alone.
std::optional<qint64> KeepWholeLines(const QString &path)
{
    const std::optional<WholeLines> whole = ScanPacket(path);
    if (!whole)
        return std::nullopt;
    if (whole->length < QFileInfo(path).size() && !QFile::resize(path, whole->length)) {
        qWarning("Packet export: cannot cut %s back to its last whole line", qUtf8Printable(path));
        return std::nullopt;
    }
    return whole->records;
}

// How the main thread and the files lane agree on the file a start continues: the lane names it
// unless the main thread has stopped waiting, and then sends it like the others.
struct ContinuedChoice {
    std::mutex mutex;
    std::condition_variable made;
    bool decided = false;
    bool abandoned = false;
    QString name;
};

// On the files lane: the leftovers of the folder are cut back to whole lines; one without a record
// is removed. The newest (last written) is continued unless the start keeps its own file; every
// other one goes to "Send" as a finished packet does.
void AdoptLeftovers(const PacketFile &packets, const QString &current, ContinuedChoice &choice)
{
    struct Leftover {
        QString name;
        QDateTime written;
    };
    std::vector<Leftover> leftovers;
    for (const QString &name : LeftoverPackets(packets.folder, current)) {
        const QString path = packets.folder + QLatin1Char('/') + name;
        // Taken before the cut, which counts as a write.
        const QDateTime written = QFileInfo(path).lastModified();
        const std::optional<qint64> records = KeepWholeLines(path);
        if (!records)
            continue;
        if (*records == 0) {
            QFile::remove(path);
            continue;
        }
        leftovers.push_back({name, written});
    }
    std::sort(leftovers.begin(), leftovers.end(), [](const Leftover &a, const Leftover &b) {
        return a.written != b.written ? a.written < b.written : a.name < b.name;
    });
    {
        const std::lock_guard lock(choice.mutex);
        if (current.isEmpty() && !choice.abandoned && !leftovers.empty()) {
            choice.name = leftovers.back().name;
            leftovers.pop_back();
        }
        choice.decided = true;
    }
    choice.made.notify_all();
    for (const Leftover &leftover : leftovers) {
        PacketFile file = packets;
        file.name = leftover.name;
        FinishPacket(file);
    }
}

} // namespace

void ContinueLeftoverPackets(const ProjectRecord &settings)
{
    if (settings.ftp_active == 0)
        return;
    const QString project = WideBufferToString(settings.ProjectName);
    if (!IsSafeProjectName(project))
        return;
    // A started file belongs to the project it was started in, never to another one.
    if (!ExportFileName.isEmpty() && ExportFileProject != project)
        ForgetPacketFile();
    PacketFile packets;
    packets.folder = ProjectFolderPath(project) + QStringLiteral("/DataExport");
    packets.zip = settings.ftp_zip != 0;
    packets.program = settings.ftp_programid;
    auto choice = std::make_shared<ContinuedChoice>();
    const QString current = ExportFileName;
    if (!FilesLane().Post([packets, current, choice] { AdoptLeftovers(packets, current, *choice); }))
        return;
    std::unique_lock lock(choice->mutex);
    // The lane waits on nothing but the disk; a lane still busy with older work lets the start go
    // on, and the file it would have continued is sent instead.
    if (!choice->made.wait_for(lock, LeftoverChoiceLimit, [&choice] { return choice->decided; })) {
        choice->abandoned = true;
        return;
    }
    if (!choice->name.isEmpty()) {
        ExportFileName = choice->name;
        ExportFileProject = project;
    }
}

void ResetPacketExport(uint32_t recordsPerPacket)
{
    ExportRecordsLeft = recordsPerPacket;
    LastRefusal.clear();
}

void PacketExportProjectOpened(const QString &projectName)
{
    if (projectName != ExportFileProject)
        ForgetPacketFile();
}

void ForgetPacketFile()
{
    ExportFileName.clear();
    ExportFileProject.clear();
}

void ExportPacketRecord(DateTimeValue time)
{
    ExportPacketRecord(Project, time);
}

void ExportPacketRecord(const ProjectRecord &settings, DateTimeValue time)
{
    if (settings.ftp_active == 0)
        return;
    const QString project = WideBufferToString(settings.ProjectName);
    if (!IsSafeProjectName(project)) {
        Refuse(QStringLiteral("niedozwolona nazwa projektu"));
        return;
    }
    if (ExportFileName.isEmpty()) {
        const QString prefix = WideBufferToString(settings.ftp_prefix);
        if (!IsSafePacketPrefix(prefix)) {
            Refuse(QStringLiteral("niedozwolony prefiks nazwy pliku"));
            return;
        }
        ExportFileName = prefix + FileStamp(FromDateTimeValue(time)) + QStringLiteral(".csv");
        ExportFileProject = project;
    }
    LastRefusal.clear();

    PacketWrite write;
    write.file.folder = ProjectFolderPath(project) + QStringLiteral("/DataExport");
    write.file.name = ExportFileName;
    write.file.zip = settings.ftp_zip != 0;
    write.file.program = settings.ftp_programid;
    // The header goes in with the first line that reaches the file.
    write.header = HeaderBytes(HeaderLines(settings));
    write.line = RecordBytes(BuildExportLine(settings, time));
    if (ExportRecordsLeft != 0 && --ExportRecordsLeft == 0) {
        ExportRecordsLeft = settings.ftp_pack;
        write.finish = true;
        ForgetPacketFile();
    }
    FilesLane().Post([write = std::move(write)] { WritePacket(write); });
}

void ExportPacketTest(const ProjectRecord &dialogSettings)
{
    ExportPacketRecord(dialogSettings, NowDateTimeValue());
}

QString GetExportSeparator(const ProjectRecord &settings)
{
    return SeparatorOfSetting(settings.ftp_sep);
}

QString ExportValueText(float value, uint32_t decimals, const ProjectRecord &settings)
{
    if (value == NoValue)
        return WideBufferToString(settings.ftp_error_value);
    const QChar mark = settings.ftp_dot == 0 ? QLatin1Char(',') : QLatin1Char('.');
    // FormatFixed bounds the decimals itself; only the conversion to int must not wrap.
    return FormatFixed(double(value), int(std::min<uint32_t>(decimals, std::numeric_limits<int>::max())), mark);
}

QString BuildExportLine(const ProjectRecord &settings, DateTimeValue time)
{
    const QString separator = GetExportSeparator(settings);
    const QDateTime moment = FromDateTimeValue(time);
    const QDate date = moment.date();
    const QTime clock = moment.time();
    QString line = QString::number(date.day()) + QLatin1Char('-') + QString::number(date.month()) + QLatin1Char('-')
                 + QString::number(date.year()) + separator + QString::number(clock.hour()) + QLatin1Char(':')
                 + QString::number(clock.minute()) + QLatin1Char(':') + QString::number(clock.second()) + separator;
    const uint32_t devices = DevicesInUse(settings);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &device = settings.Components[d];
        const uint32_t values = ValuesOf(device);
        for (uint32_t v = 0; v < values; ++v) {
            const float x = CurrentValues[d][v].load(std::memory_order_acquire);
            // A label and the missing-value text are free text, quoted as the record files quote
            // a field, so a separator, quote or line break in them cannot shift the fields after
            // it. A number keeps its decimal mark bare, also when that is the separator.
            const QString value = ExportValueText(x, device.Dot[v], settings);
            line += CsvField(ValueLabel(device, v, settings.ftp_header), separator) + separator
                  + (x == NoValue ? CsvField(value, separator) : value) + separator;
        }
    }
    line += QLatin1Char('\n');
    return line;
}

bool IsSafePacketPrefix(const QString &prefix)
{
    for (const QChar ch : prefix) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char('*') || ch == QLatin1Char('?'))
            return false;
    }
    return true;
}

void SetPacketExportHooks(PacketExportHooks hooks)
{
    Hooks = std::move(hooks);
}

} // namespace zorva
