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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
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

// ---- Packets left by an earlier run, taken up at a start of transmission ----

// The longest record line a project's values can make, in bytes (the code page has one byte per
// character): a label and the missing-value text are quoted with every character doubled at
// worst; a number has at most a sign, 40 digits (a float's integer part, one more when rounding
// carries), the mark and the 18 decimals the format allows.
qint64 LargestRecordBytes(const ProjectRecord &settings)
{
    constexpr qint64 DateAndTime = 32; // both fields and their separators, a year of any length
    constexpr qint64 NameChars = sizeof(ComponentRecord::Name) / sizeof(char16_t) - 1;
    constexpr qint64 ValueNameChars = sizeof(ComponentRecord::ValueName[0]) / sizeof(char16_t) - 1;
    constexpr qint64 Label = 2 * (NameChars + 3 + ValueNameChars) + 2;
    constexpr qint64 MissingChars = sizeof(ProjectRecord::ftp_error_value) / sizeof(char16_t) - 1;
    constexpr qint64 Value = std::max<qint64>(1 + 40 + 1 + 18, 2 * MissingChars + 2);
    qint64 values = 0;
    const uint32_t devices = DevicesInUse(settings);
    for (uint32_t d = 0; d < devices; ++d)
        values += ValuesOf(settings.Components[d]);
    return DateAndTime + values * (Label + 1 + Value + 1) + 2;
}

// How much of a leftover one task of the files lane reads: the record files' appends queued
// behind a start wait no longer than that.
constexpr qint64 ScanChunk = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Whether the path still names the file that was checked: a file put in its place meanwhile is
// not the one taken up.
bool SameFile(const QString &path, dev_t device, ino_t inode)
{
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISREG(entry.st_mode)
        && entry.st_dev == device && entry.st_ino == inode && entry.st_nlink == 1;
}

// Paths that a start's taking up works on, so that a later start leaves them to it. Files lane.
QSet<QString> Adopting;

// A start's taking up of what is left in the project's "DataExport". Made on the main thread,
// worked through on the files lane one open or one chunk per task, so the lane's other work runs
// in between; the lane's answer is posted back, and the main thread never waits for it.
//
// A leftover is taken up only when it is surely a packet of this project: a name the export
// makes with the project's prefix, a regular file with one link, opened without following a link,
// no larger than a packet of this project can be, beginning with the project's own header lines.
// Any other file named like a packet stays as it is, with one event line.
struct Adoption {
    struct Leftover {
        QString name;
        qint64 records = 0;
        struct timespec written {};
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Set on the main thread before the post; read only afterwards.
    PacketFile packets;
    QString project;
    QString current; // the started file the start keeps, or empty
    QByteArray header;
    uint32_t pack = 0;
    qint64 largestFile = 0;
    QString prefix;

    // Files lane only.
    bool listed = false;
    QStringList names;
    qsizetype next = 0;
    Descriptor file;
    struct stat opened {};
    qint64 offset = 0;
    qint64 wholeLength = 0;
    qint64 records = 0;
    bool quoted = false;
    QByteArray buffer;
    std::vector<Leftover> leftovers;

    // Between the lane and the main thread.
    std::mutex mutex;
    bool decided = false;
    bool abandoned = false; // the main thread gave up waiting: every leftover is sent
    QString chosen;
    qint64 kept = 0;
};

QString PathIn(const Adoption &job, const QString &name)
{
    return job.packets.folder + QLatin1Char('/') + name;
}

void LeaveAlone(const QString &name, const QString &why)
{
    PostError(QStringLiteral("Eksport paczki danych: plik ") + name
                  + QStringLiteral(" pozostaje bez zmian w folderze DataExport"),
              name + QStringLiteral(": ") + why);
}

// The files named as the export names packets, other than those this run still works on; a name
// that only looks like one (another prefix, a user's own file) is left alone and said so.
void ListLeftovers(Adoption &job)
{
    static const QRegularExpression LooksLikePacket(QStringLiteral("[0-9]{8}_[0-9]{6}\\.csv$"));
    const QRegularExpression packetName(QStringLiteral("^") + QRegularExpression::escape(job.prefix)
                                        + QStringLiteral("[0-9]{8}_[0-9]{6}\\.csv$"));
    QSet<QString> busy{PathIn(job, job.current)};
    for (const PacketWrite &write : Waiting)
        busy.insert(PathOf(write.file));
    for (const PacketFile &file : Unsent)
        busy.insert(PathOf(file));
    const QStringList entries =
        QDir(job.packets.folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        const QString path = PathIn(job, name);
        if (busy.contains(path) || Adopting.contains(path))
            continue;
        if (packetName.match(name).hasMatch()) {
            job.names.append(name);
            Adopting.insert(path);
        } else if (LooksLikePacket.match(name).hasMatch()) {
            LeaveAlone(name, QStringLiteral("not a name of this project's packets"));
        }
    }
    job.listed = true;
}

void OpenNextLeftover(Adoption &job)
{
    const QString &name = job.names[job.next];
    const QByteArray path = QFile::encodeName(PathIn(job, name));
    job.file.Reset(::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    QString refused;
    if (job.file.Get() < 0)
        refused = QString::fromLocal8Bit(std::strerror(errno));
    else if (::fstat(job.file.Get(), &job.opened) != 0 || !S_ISREG(job.opened.st_mode))
        refused = QStringLiteral("not a regular file");
    else if (job.opened.st_nlink != 1)
        refused = QStringLiteral("more than one link");
    else if (job.opened.st_size > job.largestFile)
        refused = QStringLiteral("larger than a packet can be");
    if (!refused.isEmpty()) {
        job.file.Reset();
        ++job.next;
        LeaveAlone(name, refused);
        return;
    }
    job.offset = 0;
    job.wholeLength = 0;
    job.records = 0;
    job.quoted = false;
}

// The whole leftover is read: it keeps its whole lines (a crash may have torn the line it was
// writing); one without a record is removed.
void KeepWholeLines(Adoption &job)
{
    const QString &name = job.names[job.next];
    const QString path = PathIn(job, name);
    struct stat now {};
    const int fd = job.file.Get();
    if (::fstat(fd, &now) != 0 || now.st_size != job.opened.st_size) {
        LeaveAlone(name, QStringLiteral("changed while it was read"));
    } else if (job.records == 0) {
        if (SameFile(path, job.opened.st_dev, job.opened.st_ino))
            QFile::remove(path);
    } else if (job.wholeLength < now.st_size && ::ftruncate(fd, job.wholeLength) != 0) {
        LeaveAlone(name, QStringLiteral("cannot be cut back to its last whole line: ")
                             + QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        job.leftovers.push_back({name, job.records, now.st_mtim, now.st_dev, now.st_ino});
    }
    job.file.Reset();
    ++job.next;
}

// Reads the next chunk of the open leftover: the header lines must be the project's own, byte
// for byte; after them every line break outside a quoted field ends a record.
void ScanChunkOf(Adoption &job)
{
    const qint64 wanted = std::min<qint64>(ScanChunk, job.opened.st_size - job.offset);
    job.buffer.resize(wanted);
    const ssize_t got = wanted > 0 ? ::pread(job.file.Get(), job.buffer.data(), std::size_t(wanted), job.offset) : 0;
    const QString &name = job.names[job.next];
    if (got < 0) {
        LeaveAlone(name, QString::fromLocal8Bit(std::strerror(errno)));
        job.file.Reset();
        ++job.next;
        return;
    }
    const qint64 headerSize = job.header.size();
    const char *bytes = job.buffer.constData();
    for (qsizetype i = 0; i < qsizetype(got); ++i) {
        const char ch = bytes[i];
        const qint64 at = job.offset + i;
        if (at < headerSize) {
            if (ch != job.header.at(qsizetype(at))) {
                LeaveAlone(name, QStringLiteral("no header of this project"));
                job.file.Reset();
                ++job.next;
                return;
            }
            if (at + 1 == headerSize)
                job.wholeLength = headerSize;
        } else if (ch == '"') {
            job.quoted = !job.quoted;
        } else if (ch == '\n' && !job.quoted) {
            ++job.records;
            job.wholeLength = at + 1;
        }
    }
    job.offset += got;
    if (got == wanted && job.offset < job.opened.st_size)
        return;
    if (job.offset < headerSize) {
        LeaveAlone(name, QStringLiteral("no header of this project"));
        job.file.Reset();
        ++job.next;
        return;
    }
    KeepWholeLines(job);
}

// One piece of the work; whether more is left.
bool AdvanceAdoption(Adoption &job)
{
    if (!job.listed)
        ListLeftovers(job);
    else if (job.file.Get() < 0)
        OpenNextLeftover(job);
    else
        ScanChunkOf(job);
    return job.next < job.names.size();
}

void AnswerArrived(const std::shared_ptr<Adoption> &job);

// Every leftover is read: a full packet goes to "Send" at once; of the others the newest (last
// written) is continued unless the start keeps its own file or the main thread has stopped
// waiting, and every other one goes to "Send" as a finished packet does.
void DecideAdoption(const std::shared_ptr<Adoption> &job)
{
    using Leftover = Adoption::Leftover;
    std::vector<Leftover> &leftovers = job->leftovers;
    std::sort(leftovers.begin(), leftovers.end(), [](const Leftover &a, const Leftover &b) {
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec < b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec)
            return a.written.tv_nsec < b.written.tv_nsec;
        return a.name < b.name;
    });
    {
        const std::lock_guard lock(job->mutex);
        if (job->current.isEmpty() && !job->abandoned) {
            const auto open = std::find_if(leftovers.rbegin(), leftovers.rend(),
                                           [&job](const Leftover &l) { return l.records < qint64(job->pack); });
            if (open != leftovers.rend()) {
                job->chosen = open->name;
                job->kept = open->records;
                leftovers.erase(std::next(open).base());
            }
        }
        job->decided = true;
    }
    for (const Leftover &leftover : leftovers) {
        PacketFile file = job->packets;
        file.name = leftover.name;
        if (SameFile(PathOf(file), leftover.device, leftover.inode))
            FinishPacket(file);
        else
            LeaveAlone(leftover.name, QStringLiteral("replaced while it was taken up"));
    }
    for (const QString &name : std::as_const(job->names))
        Adopting.remove(PathIn(*job, name));
    RunOnMainThread([job] { AnswerArrived(job); });
}

// On the files lane: works until the lane takes the rest as a task of its own; a lane that takes
// no more (full, or stopping at close) has it done here.
void Adopt(const std::shared_ptr<Adoption> &job)
{
    while (AdvanceAdoption(*job)) {
        if (FilesLane().Post([job] { Adopt(job); }))
            return;
    }
    DecideAdoption(job);
}

// The take-up of the last start whose answer the main thread has not had yet. Main thread.
std::shared_ptr<Adoption> Pending;

// The answer is had: the leftover chosen is the file the next step continues, with the records
// it keeps counted. False when the lane has not answered; the take-up is then given up, and the
// lane sends what it finds.
bool SettleAdoption()
{
    if (!Pending)
        return true;
    const std::shared_ptr<Adoption> job = std::exchange(Pending, nullptr);
    const std::lock_guard lock(job->mutex);
    if (!job->decided) {
        job->abandoned = true;
        return false;
    }
    if (!job->chosen.isEmpty() && ExportFileName.isEmpty()) {
        ExportFileName = job->chosen;
        ExportFileProject = job->project;
        ExportRecordsLeft = job->pack - uint32_t(job->kept);
    }
    return true;
}

void AnswerArrived(const std::shared_ptr<Adoption> &job)
{
    if (Pending == job)
        SettleAdoption();
}

bool Undecided(Adoption &job)
{
    const std::lock_guard lock(job.mutex);
    return !job.decided;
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
    // A start that came before the lane answered an earlier one of this project: that answer
    // serves both.
    if (Pending && Undecided(*Pending))
        return;
    SettleAdoption();
    auto job = std::make_shared<Adoption>();
    job->packets.folder = ProjectFolderPath(project) + QStringLiteral("/DataExport");
    job->packets.zip = settings.ftp_zip != 0;
    job->packets.program = settings.ftp_programid;
    job->project = project;
    job->current = ExportFileName;
    job->header = HeaderBytes(HeaderLines(settings));
    job->pack = settings.ftp_pack;
    job->largestFile = job->header.size() + qint64(settings.ftp_pack) * LargestRecordBytes(settings);
    job->prefix = WideBufferToString(settings.ftp_prefix);
    if (!FilesLane().Post([job] { Adopt(job); })) {
        ReportError(FailureText(QStringLiteral("sprawdzenie pozostawionych paczek")));
        return;
    }
    Pending = std::move(job);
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
    // A take-up still on the lane sends what it finds; one answered leaves its choice for a
    // later start.
    if (Pending) {
        const std::lock_guard lock(Pending->mutex);
        Pending->abandoned = true;
    }
    Pending.reset();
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
    if (!SettleAdoption() && ExportFileName.isEmpty())
        ReportError(QStringLiteral("Eksport paczki danych: pozostawione paczki nie zostały sprawdzone na czas - "
                                   "rozpoczęto nowy plik"));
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
