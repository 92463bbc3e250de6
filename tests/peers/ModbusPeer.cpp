/*
 * Runs a Modbus slave script under the system's Python and hands it registers and reply faults on
 * the command line. For serial framings Start() opens the pty pair first, as the slave must be
 * told its end; for TCP the slave reports its port in the READY line. A failure at any step goes
 * through Fail(), which undoes what was started, so devicePath() and port() are filled in only
 * once the slave is ready.
 */
#include "ModbusPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zorva::test {

namespace {

const QString kSlaveScript = QStringLiteral(ZORVA_PEERS_DIR "/modbus_slave.py");
constexpr int kReadyTimeoutMs = 20000;

QJsonObject RegistersJson(const QMap<quint16, quint16> &registers)
{
    QJsonObject json;
    for (auto it = registers.begin(); it != registers.end(); ++it)
        json.insert(QString::number(it.key()), int(it.value()));
    return json;
}

// JSON keys must be strings, so the numbers become text: unit 1 with holding register 0 at 7 gives
// {"1":{"holding":{"0":7},"input":{}}}.
QString RegisterMapJson(const RegisterMap &registers)
{
    QJsonObject units;
    for (auto it = registers.begin(); it != registers.end(); ++it) {
        units.insert(QString::number(it.key()),
                     QJsonObject{{QStringLiteral("holding"), RegistersJson(it.value().holding)},
                                 {QStringLiteral("input"), RegistersJson(it.value().input)}});
    }
    return QString::fromUtf8(QJsonDocument(units).toJson(QJsonDocument::Compact));
}

// Corrupting reply 2, delaying reply 3 by 500 ms and the rest by 50 gives --corrupt 2 --delay
// 3:500 --late 50. A lateMs of 0 or less adds no option.
QStringList HookArguments(const ReplyHooks &hooks)
{
    QStringList arguments;
    for (int reply : hooks.corrupt)
        arguments << QStringLiteral("--corrupt") << QString::number(reply);
    for (auto it = hooks.delayMs.begin(); it != hooks.delayMs.end(); ++it)
        arguments << QStringLiteral("--delay") << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    if (hooks.lateMs > 0)
        arguments << QStringLiteral("--late") << QString::number(hooks.lateMs);
    return arguments;
}

} // namespace

ModbusPeer::~ModbusPeer()
{
    Stop();
}

bool ModbusPeer::Fail(const QString &error)
{
    m_error = error;
    Stop();
    return false;
}

bool ModbusPeer::Start(Framing framing, const RegisterMap &registers, const ReplyHooks &hooks,
                       quint16 tcpPort)
{
    Stop();
    if (!m_folder.isValid())
        return Fail(QStringLiteral("no temporary folder for the slave's log"));
    QStringList arguments{kSlaveScript};
    if (framing == Framing::Tcp) {
        arguments << QStringLiteral("--tcp") << QString::number(tcpPort);
    } else {
        if (!m_pty.Start())
            return Fail(m_pty.errorText());
        arguments << QStringLiteral("--serial") << m_pty.second() << QStringLiteral("--framer")
                  << (framing == Framing::Rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"));
    }
    arguments << QStringLiteral("--map") << RegisterMapJson(registers) << HookArguments(hooks);

    const QString python = SystemPython();
    if (!m_slave.Start(python, arguments, m_folder.filePath(QStringLiteral("slave.log"))))
        return Fail(QStringLiteral("cannot start ") + python);
    QString where;
    if (!m_slave.WaitForLine(QStringLiteral("READY"), kReadyTimeoutMs, &where))
        return Fail(QStringLiteral("the Modbus slave did not get ready: ") + m_slave.Log());
    if (framing == Framing::Tcp) {
        bool ok = false;
        m_port = where.toUShort(&ok);
        // The conversion fails on text that is no number or lies above 65535; 0 would be no port
        // to connect to.
        if (!ok || m_port == 0)
            return Fail(QStringLiteral("the Modbus slave named no port: ") + where);
    } else {
        m_devicePath = m_pty.first();
    }
    return true;
}

void ModbusPeer::Stop()
{
    // The slave ends before its pty is taken away. m_error is left alone, so the text set by
    // Fail() outlives this call.
    m_slave.Stop();
    m_pty.Stop();
    m_devicePath.clear();
    m_port = 0;
}

} // namespace zorva::test
