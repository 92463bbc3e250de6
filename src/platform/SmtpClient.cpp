/*
 * Delivers one message per call through a libcurl handle that lives only for that call. Send
 * checks its input first, then builds the URL, the envelope list and the options, and blocks in
 * curl_easy_perform. While that runs, libcurl calls back into an Exchange, which hands out the
 * message and notes from the protocol trace whether TLS and a log-in took place, and into an
 * AbortableSockets, which another thread may use to end the transfer. If the certificate check
 * fails and the settings accept that, the same handle runs a second session without the check. The
 * notes of the last session and its curl code then make up the SmtpResult.
 */
#include "SmtpClient.h"

#include "IoWorker.h"
#include "MailMessage.h"

#include <QSysInfo>

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace zorva {

namespace {

constexpr qsizetype kMaxReplyText = 200;

// One deleter serves the three handle types, the overload being picked by pointer type, so every
// early return in Send frees what was made so far.
struct CurlFree {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlFree>;
using CurlList = std::unique_ptr<curl_slist, CurlFree>;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One exchange: the message being read out, and what libcurl's protocol trace tells about it.
struct Exchange {
    const QByteArray *message = nullptr;
    qsizetype sent = 0;
    bool startTlsAsked = false;
    bool startTlsAccepted = false;
    bool encrypted = false;
    bool loginWithoutTls = false;
    QByteArray lastReply;
};

// libcurl calls this until it returns 0, which ends the upload. With a 100000-byte message and a
// 65536-byte buffer the calls give 65536, then 34464, then 0.
size_t ReadMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const size_t take = std::min(size * count, size_t(exchange->message->size() - exchange->sent));
    memcpy(buffer, exchange->message->constData() + exchange->sent, take);
    exchange->sent += qsizetype(take);
    return take;
}

// The server's reply line as text for an error message: printable ASCII only, cut short.
QByteArray ReplyText(QByteArrayView line)
{
    // Dropping control bytes removes the line end as well: "550 No such user\r\n" becomes "550 No
    // such user". Bytes above 0x7E go one by one, so a UTF-8 letter vanishes whole.
    QByteArray text;
    for (char c : line) {
        if (c >= 0x20 && c <= 0x7E)
            text += c;
    }
    return text.trimmed().left(kMaxReplyText);
}

// Commands and replies as libcurl traces them (before encryption). After an accepted STARTTLS
// libcurl sends EHLO again only once the TLS handshake has succeeded.
int TraceProtocol(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const QByteArrayView line(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        // Order matters here: the first EHLO comes before STARTTLS is accepted and so proves
        // nothing, while one after the acceptance shows that TLS is up. An AUTH seen before that
        // point went out in the clear.
        if (line.startsWith("STARTTLS"))
            exchange->startTlsAsked = true;
        else if (line.startsWith("EHLO") && exchange->startTlsAccepted)
            exchange->encrypted = true;
        else if (line.startsWith("AUTH") && !exchange->encrypted)
            exchange->loginWithoutTls = true;
    } else if (type == CURLINFO_HEADER_IN) {
        // Only the first reply after STARTTLS is its answer. Clearing the asked flag keeps a later
        // line that starts with 220 from being taken for an acceptance.
        if (exchange->startTlsAsked && !exchange->startTlsAccepted) {
            exchange->startTlsAsked = false;
            exchange->startTlsAccepted = line.startsWith("220");
        }
        // Each line replaces the one before, so a reply of several lines leaves its last line.
        exchange->lastReply = ReplyText(line);
    }
    return 0;
}

// The exchange's sockets (two while a name's IPv6 and IPv4 addresses race), opened and closed
// here so that a lane's stop can shut them down from its own thread: the waiting transfer then
// ends at once. The flag also ends a transfer that has no socket yet, when libcurl next asks
// (about once a second while nothing moves).
class AbortableSockets {
public:
    // Shuts the sockets down but does not close them: libcurl still owns the descriptors and
    // closes them through Close. The flag is set under the same lock, so no socket can slip in
    // unseen between the flag and the loop.
    void Abort()
    {
        const std::lock_guard lock(m_mutex);
        m_aborted = true;
        for (const curl_socket_t socket : m_open)
            ::shutdown(socket, SHUT_RDWR);
    }
    bool Aborted() const
    {
        const std::lock_guard lock(m_mutex);
        return m_aborted;
    }

    static curl_socket_t Open(void *user, curlsocktype, curl_sockaddr *address)
    {
        auto *self = static_cast<AbortableSockets *>(user);
        const std::lock_guard lock(self->m_mutex);
        // A stop that came before this socket was wanted keeps a new connection from starting, the
        // second session's included.
        if (self->m_aborted)
            return CURL_SOCKET_BAD;
        const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket < 0)
            return CURL_SOCKET_BAD;
        self->m_open.push_back(socket);
        return socket;
    }
    static int Close(void *user, curl_socket_t socket)
    {
        auto *self = static_cast<AbortableSockets *>(user);
        const std::lock_guard lock(self->m_mutex);
        // Forgotten before it is closed, both under the lock: once closed, the number may belong
        // to another file, which Abort would then shut down.
        std::erase(self->m_open, socket);
        return ::close(socket);
    }
    static int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A value other than 0 makes libcurl end the transfer with an error.
        return static_cast<const AbortableSockets *>(user)->Aborted() ? 1 : 0;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<curl_socket_t> m_open;
    bool m_aborted = false;
};

QByteArray EhloName(const QString &wanted)
{
    for (const QString &name : {wanted, QSysInfo::machineHostName()}) {
        if (IsValidMailDomain(name))
            return name.toLatin1();
    }
    return QByteArrayLiteral("localhost");
}

const char *LoginOptions(SmtpAuth auth)
{
    return auth == SmtpAuth::Sasl ? "AUTH=*" : "AUTH=PLAIN;AUTH=LOGIN";
}

// Whatever has no case of its own, such as a failed certificate check or a refused recipient,
// becomes Other; the error text then tells the difference.
SmtpError ErrorKind(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return SmtpError::None;
    case CURLE_LOGIN_DENIED:
        return SmtpError::LoginDenied;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return SmtpError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpError::Timeout;
    default:
        return SmtpError::Other;
    }
}

SmtpResult Failed(SmtpError error, const QString &text)
{
    SmtpResult result;
    result.error = error;
    result.errorText = text;
    return result;
}

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings)
    : m_settings(std::move(settings))
{
}

SmtpResult SmtpClient::Send(const QString &sender, const QStringList &recipients, const QByteArray &message) const
{
    const QString host = m_settings.host.trimmed();
    if (host.isEmpty())
        return Failed(SmtpError::CannotConnect, QStringLiteral("no SMTP server given"));
    if (m_settings.port == 0)
        return Failed(SmtpError::CannotConnect, QStringLiteral("no SMTP port given"));
    // The addresses go into SMTP commands as they are: nothing may end a command early.
    if (!IsValidMailAddress(sender))
        return Failed(SmtpError::Other, QStringLiteral("not a valid sender address"));
    if (recipients.isEmpty())
        return Failed(SmtpError::Other, QStringLiteral("no recipient"));
    for (const QString &recipient : recipients) {
        if (!IsValidMailAddress(recipient))
            return Failed(SmtpError::Other, QStringLiteral("not a valid recipient address"));
    }

    InitCurlOnce();
    AbortableSockets sockets; // outlive the handle, which may still close one as it goes
    const CurlHandle curl(curl_easy_init());
    const CurlUrl url(curl_url());
    if (!curl || !url)
        return Failed(SmtpError::Other, QStringLiteral("cannot set up the SMTP client"));

    // The path of an SMTP URL is the name given in EHLO.
    QByteArray hostPart = host.toUtf8();
    // A bare IPv6 address needs brackets in a URL: "::1" becomes "[::1]", while "[::1]" stays as
    // it is.
    if (hostPart.contains(':') && !hostPart.startsWith('['))
        hostPart = '[' + hostPart + ']';
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, hostPart.constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(m_settings.port).constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PATH, ('/' + EhloName(m_settings.ehloName)).constData(), 0) != CURLUE_OK)
        return Failed(SmtpError::CannotConnect, QStringLiteral("not a valid SMTP server name"));

    CurlList envelopeTo;
    for (const QString &recipient : recipients) {
        // Appending to a list that is not empty returns the same head. The old pointer is
        // therefore released before the reset, which would otherwise free the list just grown. On
        // failure the old list is intact and still owned.
        curl_slist *grown = curl_slist_append(envelopeTo.get(), ('<' + recipient.toLatin1() + '>').constData());
        if (!grown)
            return Failed(SmtpError::Other, QStringLiteral("out of memory"));
        (void)envelopeTo.release();
        envelopeTo.reset(grown);
    }
    const QByteArray envelopeFrom = '<' + sender.toLatin1() + '>';
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = m_settings.caCertificatesFile.toLocal8Bit();

    Exchange exchange;
    exchange.message = &message;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // TRY goes on in the clear when STARTTLS is not offered. A failed certificate check is
    // different: it ends the session with an error.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, m_settings.connectTimeoutMs)));
    // At least 1 ms, since 0 means no limit to libcurl here, and its own default for the connect.
    // The limit counts for each perform, so a second session gets the full time again. The next
    // one is in whole seconds, rounded up: 1500 ms gives 2.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(std::max(1, m_settings.transferTimeoutMs)));
    // Also bounds the wait for the reply to QUIT, which the whole-transfer limit does not cover.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     long(std::max(1, (m_settings.transferTimeoutMs + 999) / 1000)));
    // The connection is closed after the transfer, so nothing is left open for a later one to pick
    // up.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    if (m_settings.auth != SmtpAuth::None && !user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, LoginOptions(m_settings.auth));
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, envelopeFrom.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, envelopeTo.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TraceProtocol);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L); // feeds the trace; nothing is printed

    // A lane's stop ends the exchange instead of waiting out its time.
    const IoWorker::AbortScope abort([&sockets] { sockets.Abort(); });
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, AbortableSockets::Open);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &sockets);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, AbortableSockets::Close);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &sockets);
    // libcurl calls the progress function only when this is off.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortableSockets::Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sockets);

    CURLcode code = curl_easy_perform(handle);
    SmtpResult result;
    // An accepted STARTTLS shows that the check failed in the handshake, before any log-in or
    // message data.
    if (code == CURLE_PEER_FAILED_VERIFICATION && exchange.startTlsAccepted && m_settings.acceptUntrustedCertificate) {
        result.untrustedCertificate = true;
        result.certificateProblem = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        // Flags left from the first session would mislead the trace: with startTlsAccepted still
        // true, the second session's first EHLO, sent in the clear, would count as encrypted.
        exchange = Exchange();
        exchange.message = &message;
        errorBuffer[0] = '\0';
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        code = curl_easy_perform(handle);
    }
    result.error = ErrorKind(code);
    result.encrypted = exchange.encrypted;
    result.loginWithoutTls = exchange.loginWithoutTls;
    // A stop that comes after a successful transfer changes nothing. One that made it fail hides
    // the curl code, which would only describe the shut socket.
    if (code != CURLE_OK && sockets.Aborted()) {
        result.error = SmtpError::Other;
        result.errorText = QStringLiteral("the exchange was aborted");
    } else if (code != CURLE_OK) {
        result.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        if (!exchange.lastReply.isEmpty())
            result.errorText += QStringLiteral(" (server: %1)").arg(QString::fromLatin1(exchange.lastReply));
        // A server may echo what it was sent, so the password is masked after the reply has been
        // added. An empty one is skipped because replacing an empty string would put stars between
        // all the characters.
        if (!m_settings.password.isEmpty())
            result.errorText.replace(m_settings.password, QStringLiteral("***"));
    }
    return result;
}

} // namespace zorva
