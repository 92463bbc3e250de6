/*
 * Builds the HTML status page from a project record, the current values and the raised alarm
 * states, and has it written into the project's folder. The page is put together as Unicode text
 * on the main thread; the files lane then encodes it and replaces the file, after which the
 * external program is started from the main thread. Project text is escaped while the page is
 * built, so the encoding step can add character references of its own.
 */
#include "recording/HtmlPage.h"

#include "comm/Transmision.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/WholeFile.h"
#include "record/Limits.h"
#include "record/Myproject.h"
#include "record/RecordCounts.h"
#include "recording/Alarms.h"
#include "recording/Notification.h"

#include <QDir>
#include <QSet>

#include <cmath>

namespace zorva {

namespace {

// The publisher's site in the page's footer.
const QString PublisherSite = QStringLiteral("zorva.example");

// A state other than 1, 2 or 3 gets the "empty" picture, so the icon cell holds an image in every
// row.
QString IconLine(uint32_t state)
{
    const char *icon = "empty";
    switch (state) {
    case 1:
        icon = "alert";
        break;
    case 2:
        icon = "alarm";
        break;
    case 3:
        icon = "com";
        break;
    default:
        break;
    }
    return QStringLiteral("<img class=\"icon-svg\" src=\"img/%1.svg\" width=\"100%\" height=\"100%\">")
        .arg(QLatin1String(icon));
}

// Text of the project inside the page's markup: it may hold anything a user typed.
QString Escaped(const QString &text)
{
    // The apostrophe is replaced after the escaping: done before, the ampersand of its reference
    // would itself be escaped and the browser would show the reference as text.
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;"));
}

// The parts are joined by hand in a fixed order, so regional date settings do not change the
// stamp: 5 March 2024, 7:08:09 gives "05-03-2024   07:08:09".
QString Stamp(DateTimeValue time)
{
    const QDateTime moment = FromDateTimeValue(time);
    const QDate date = moment.date();
    const QTime clock = moment.time();
    auto two = [](int n) { return IntToStrZeroPad(static_cast<uint32_t>(n), 2); };
    return QStringLiteral("Ostatnia aktualizacja: ") + two(date.day()) + u'-' + two(date.month()) + u'-' +
           IntToStrZeroPad(static_cast<uint32_t>(date.year()), 4) + QStringLiteral("   ") + two(clock.hour()) + u':' +
           two(clock.minute()) + u':' + two(clock.second());
}

// A value that is missing, infinite or not a number shows the project's error text alone, without
// the unit.
QString ValueText(const ProjectRecord &settings, const ComponentRecord &component, uint32_t device, uint32_t value)
{
    const QString missing = Escaped(WideBufferToString(settings.ftp_error_value));
    // Read once, so the test and the text below use the same number. The relaxed load orders
    // nothing between values: one page can mix values of two readings.
    const float x = CurrentValues[device][value].load(std::memory_order_relaxed);
    if (x == NoValue || !std::isfinite(x))
        return missing;
    const QChar separator = settings.ftp_dot == 0 ? QLatin1Char(',') : QLatin1Char('.');
    return FormatFixed(x, static_cast<int>(component.Dot[value]), separator) + u' ' +
           Escaped(WideBufferToString(component.Unit[value]));
}

// The characters Windows-1250 holds.
const QSet<char32_t> &CodePageCharacters()
{
    // Made once, on the first call, by decoding the bytes 1 to 255; C++ guards this
    // initialisation, so a first call from the files lane needs no lock. Byte 0 is left out, so a
    // null character would be written as a reference.
    static const QSet<char32_t> characters = [] {
        QByteArray bytes;
        for (int b = 1; b < 256; ++b)
            bytes += static_cast<char>(b);
        QSet<char32_t> set;
        for (const char32_t c : FromCodePage(bytes, CodePageId::Windows1250).toUcs4())
            set.insert(c);
        return set;
    }();
    return characters;
}

} // namespace

// The number is an index into the classes, not a count of columns: 2 gives "col-sm-4", which puts
// three tables side by side in Bootstrap's row of twelve.
QString GetHtmlColumnClass(uint32_t columns)
{
    static const char *const classes[] = {"col-sm-12", "col-sm-6", "col-sm-4", "col-sm-3", "col-sm-2", "col-sm-1"};
    return columns < std::size(classes) ? QString::fromLatin1(classes[columns]) : QString();
}

QString BuildHtmlPage(DateTimeValue time)
{
    return BuildHtmlPage(Project, time);
}

// The record supplies names, units, decimals and layout, while readings and alarm states are
// looked up by device and value index. A record whose devices stand in another order than the
// running ones would show readings under the wrong names.
QString BuildHtmlPage(const ProjectRecord &settings, DateTimeValue time)
{
    const QString cls = GetHtmlColumnClass(settings.html_cols);
    QString page;
    auto add = [&page](const QString &line) {
        page += line;
        page += u'\n';
    };
    // The charset named here has to stay the one HtmlPageBytes encodes to. The container, content
    // and row blocks are left open for the tables and closed further down.
    for (const char *line : {
             "<!DOCTYPE html>",
             "<html>",
             "<head>",
             "<title>ZORVA Online</title>",
             "<meta charset=\"windows-1250\">",
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
             "<link rel=\"stylesheet\" href=\"style.css\" />",
             "<meta http-equiv=\"Refresh\" content=\"60\" />",
             "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=9\">",
             "<link rel=\"stylesheet\" href=\"bootstrap-4.3.1/css/bootstrap.min.css\">",
             "<link href=\"bootstrap-4.3.1/css/bootstrap-theme.css\" rel=\"stylesheet\" />",
             "</head>",
             "<body>",
             "<div class=\"container-fluid p-0\">",
             "<section class=\"header\">",
             "<div class=\"row no-gutters justify-content-center \">",
             "<img src=\"img/logo.png\" width=\"100%\" height=\"auto\">",
             "</div>",
             "</section>",
             "<div class=\"content\">",
             "<div class=\"row no-gutters\">",
         })
        add(QString::fromLatin1(line));

    const uint32_t devices = DevicesInUse(settings);
    for (uint32_t d = 0; d < devices; ++d) {
        const ComponentRecord &component = settings.Components[d];
        add(QStringLiteral("<div class=\"") + cls + QStringLiteral("\">"));
        add(QStringLiteral("<table>"));
        add(QStringLiteral("<tr>"));
        add(QStringLiteral("<th colspan=\"3\">") + Escaped(WideBufferToString(component.Name)) + QStringLiteral("</th>"));
        add(QStringLiteral("</tr>"));
        const uint32_t values = ValuesOf(component);
        for (uint32_t v = 0; v < values; ++v) {
            add(QStringLiteral("<tr>"));
            add(QStringLiteral("<td class=\"column-name\">") + Escaped(WideBufferToString(component.ValueName[v])) +
                QStringLiteral("</td>"));
            add(QStringLiteral("<td class=\"column-value\">"));
            add(ValueText(settings, component, d, v));
            add(QStringLiteral("</td>"));
            add(QStringLiteral("<td class=\"column-icon\">"));
            add(IconLine(RaisedAlarmState(d, v)));
            add(QStringLiteral("</td>"));
            add(QStringLiteral("</tr>"));
        }
        add(QStringLiteral("</table>"));
        add(QStringLiteral("</div>"));
    }

    add(QStringLiteral("</div>"));
    add(QStringLiteral("</div>"));
    add(QStringLiteral("<section class=\"legend\">"));
    add(QStringLiteral("<div>Alert -<img src=\"img/alert.svg\" style=\"width:24px;height:auto;\"></div>"));
    add(QStringLiteral("<div>Alarm - <img src=\"img/alarm.svg\" width=\"24\" height=\"24\"></div>"));
    add(QStringLiteral("<div>Błąd komunikacji - <img src=\"img/com.svg\" width=\"24\" height=\"24\"></div>"));
    add(QStringLiteral("</section>"));
    add(QStringLiteral("<section class=\"time-update\">"));
    add(QStringLiteral("<div>") + Stamp(time) + QStringLiteral("</div>"));
    add(QStringLiteral("</section>"));
    add(QStringLiteral("<section class=\"footer\">"));
    add(QStringLiteral("<div class=\"row no-gutters\">"));
    // The two footer cells take the class of the tables, so html_cols sets their width too.
    add(QStringLiteral("<div class=\"") + cls + QStringLiteral(" text-sm-right text-center px-2\">ZORVA - ONLINE</div>"));
    add(QStringLiteral("<div class=\"") + cls + QStringLiteral(" text-sm-left text-center px-2\"><a href=\"https://") +
        PublisherSite + QStringLiteral("\">") + PublisherSite + QStringLiteral("</a></div>"));
    add(QStringLiteral("</div>"));
    add(QStringLiteral("</section>"));
    add(QStringLiteral("</div>"));
    add(QStringLiteral("</body>"));
    add(QStringLiteral("<script src=\"bootstrap-4.3.1/js/bootstrap.min.js\"></script>"));
    add(QStringLiteral("</html>"));
    return page;
}

// Walks whole code points, not UTF-16 units, so a character beyond the 16-bit range becomes one
// reference instead of two halves: U+1F600 is written with the number 128512. The page must be
// escaped already, since the ampersands added here are markup.
QByteArray HtmlPageBytes(const QString &page)
{
    const QSet<char32_t> &held = CodePageCharacters();
    QString text;
    text.reserve(page.size() + page.count(u'\n'));
    for (const char32_t c : page.toUcs4()) {
        if (c == U'\n')
            text += QLatin1String("\r\n");
        else if (held.contains(c))
            text += QString::fromUcs4(&c, 1);
        else
            text += QStringLiteral("&#") + QString::number(static_cast<uint32_t>(c)) + u';';
    }
    return ToCodePage(text, CodePageId::Windows1250);
}

// The absolute path is fixed here from the current folder, so a later change of that folder does
// not redirect a write still waiting on the files lane.
QString HtmlPagePath(const QString &projectName)
{
    if (!IsSafeProjectName(projectName))
        return QString();
    return QDir::current().absoluteFilePath(ProjectFolderPath(projectName) + QStringLiteral("/DataExport/Send/index.html"));
}

void ExportHtmlPage(DateTimeValue time)
{
    ExportHtmlPage(Project, time);
}

// The task posted below owns copies of the path, the page and the program number, so the record
// may change or go away as soon as this returns.
void ExportHtmlPage(const ProjectRecord &settings, DateTimeValue time)
{
    Q_ASSERT(IsMainThread());
    // With the export off the external program is not started either.
    if (settings.html_active == 0)
        return;
    const QString path = HtmlPagePath(WideBufferToString(settings.ProjectName));
    const QString page = BuildHtmlPage(settings, time);
    // A page that cannot be written whole leaves the last page as it was; the next export step
    // tries again.
    const uint32_t program = settings.ftp_programid;
    // The program is started from the main thread once the files lane has written the page, so it
    // finds the page written; it runs on another lane than the page.
    if (path.isEmpty() || !FilesLane().Post([path, page, program] {
            ReplaceWholeFile(path, HtmlPageBytes(page));
            RunOnMainThread([program] { RunExternalProgram(program); });
        }))
        RunExternalProgram(program);
}

} // namespace zorva
