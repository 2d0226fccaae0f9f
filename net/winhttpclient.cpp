/*
 * Gives a WinHTTP-style client, with fixed-size wide-character fields and Windows error codes, on
 * one blocking libcurl transfer per send(). setServer() and setRequest() must each succeed first.
 * send() turns away a concurrent call through busy and runs exchange() with a fresh Exchange,
 * whose callbacks record the stage reached; that stage picks the failure code. complete() then
 * reports the system error and HTTP status and frees every handle.
 */
#include "winhttpclient.h"

#include "curltls.h"
#include "deployment.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Used by the constructor and whenever setServer() gets no agent text; exchange() passes the agent
// to libcurl as its user-agent option.
constexpr wchar_t defaultAgent[] = L"A WinHTTP Example Program/1.0";
// An https exchange bounds its own TCP connect by this instead of defaultConnectTimeoutMs.
constexpr int secureConnectTimeoutMs = 3000;
// WinHTTP's own limits where the caller sets none: 60 s to connect, 30 s for the secure handshake
// and for every wait for data.
constexpr int defaultConnectTimeoutMs = 60000;
// Added to the connect limit given to libcurl, whose connect time-out also covers the handshake:
// 60000 + 30000 = 90000 ms for http and 3000 + 30000 = 33000 ms for https.
constexpr long handshakeTimeoutMs = 30000;
// Used as CURLOPT_LOW_SPEED_TIME with a limit of 1 byte per second, so a transfer slower than that
// for 30 s is ended.
constexpr long receiveTimeoutSeconds = 30;
// The window waits for the whole exchange; a server that never answers, or answers a byte at a
// time, is given up after this long.
constexpr int exchangeTimeoutMs = 10000;

// Sent in this order with every request, followed by an empty Expect line; curl_slist_append
// copies each line into the list.
const char *const requestHeaders[] = {
    "Accept:application/json",
    "Connection:keep-alive",
    "Content-Type:application/x-www-form-urlencoded",
    "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/96.0.4664.93 Safari/537.36",
    "X-Requested-With:XMLHttpRequest",
};

// The codes Windows reports for these failures.
enum SystemError : int {
    NoError = 0,
    FileNotFound = 2,
    NotEnoughMemory = 8,
    InvalidData = 13,
    InvalidParameter = 87,
    WinHttpTimeout = 12002,
    WinHttpInvalidUrl = 12005,
    WinHttpNameNotResolved = 12007,
    WinHttpCannotConnect = 12029,
    WinHttpConnectionError = 12030,
    WinHttpInvalidServerResponse = 12152,
    WinHttpSecureFailure = 12175,
};

QByteArray utf8(const wchar_t *text)
{
    return QString::fromWCharArray(text).toUtf8();
}

bool fits(const wchar_t *text, int capacity)
{
    // True when the text and its terminating null both fit: with capacity 4, "abc" fits and "abcd"
    // does not.
    return std::wcslen(text) < static_cast<size_t>(capacity);
}

void copyInto(wchar_t *field, const QString &text)
{
    const std::wstring wide = text.toStdWString();
    // Copies the terminator too. The caller must already have checked the capacity, as setServer()
    // does on the whole host text, of which name is a prefix.
    std::wmemcpy(field, wide.c_str(), wide.size() + 1);
}

// "name" or "name:port"; an IPv6 address is written in brackets when a port follows.
bool splitHostPort(const QString &text, QString *name, int *port)
{
    const int bracket = text.lastIndexOf(QLatin1Char(']'));
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    const bool bareIpv6 = bracket < 0 && text.count(QLatin1Char(':')) > 1;
    // "host:8080" gives "host" and 8080, and "[::1]:443" gives "[::1]", brackets kept, and 443.
    // "::1" has two colons and no bracket, so all of it is the name and port keeps its default.
    if (colon < 0 || colon < bracket || bareIpv6) {
        *name = text;
        return true;
    }
    const QString digits = text.mid(colon + 1);
    bool isNumber = !digits.isEmpty();
    for (const QChar c : digits)
        isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int value = isNumber && digits.size() <= 5 ? digits.toInt() : 0;
    // Rejected cases include ":80" (no name), "host:" (no digits, so value 0), "host:99999" (above
    // 65535) and any six or more digits.
    if (colon == 0 || value < 1 || value > 65535)
        return false;
    *name = text.left(colon);
    *port = value;
    return true;
}

// These libcurl codes are taken as a failed secure handshake; exchange() consults this only when
// the request never started.
bool isCertificateFailure(CURLcode code)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

// Per-send state on the stack of send(), passed as the user pointer of every callback. Its flags
// record how far the exchange got, which exchange() uses to choose its error.
struct WinHttpClient::Exchange
{
    int systemError = NoError;
    std::string received;
    size_t total = 0;
    bool tooLong = false;
    int connectTimeoutMs = defaultConnectTimeoutMs;
    bool connected = false;
    // Holds the errno of the failed socket() or connect(), kept for telling a time-out from a
    // refusal.
    int connectError = 0;
    bool requestStarted = false;
    bool responseStarted = false;

    // The connection is made here rather than by libcurl, whose connect time-out would take in
    // the secure handshake too: as with WinHTTP, the time-out bounds the TCP connection alone.
    static curl_socket_t onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *state = static_cast<Exchange *>(self);
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) {
            state->connectError = errno;
            return CURL_SOCKET_BAD;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int error = ::connect(fd, &address->addr, address->addrlen) == 0 ? 0 : errno;
        // The wait is also capped by exchangeTimeoutMs: min(60000, 10000) = 10000 ms for http and
        // min(3000, 10000) = 3000 ms for https.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::min(state->connectTimeoutMs, exchangeTimeoutMs));
        // An interrupted poll() sets EINTR and waits again with the time left. A ready socket
        // reports its result through SO_ERROR, which ends the loop unless it is one of these two
        // codes.
        while (error == EINPROGRESS || error == EINTR) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pending{fd, POLLOUT, 0};
            const int ready = left.count() > 0 ? ::poll(&pending, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0) {
                error = errno;
            } else if (ready == 0) {
                error = ETIMEDOUT;
            } else {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        if (error != 0) {
            ::close(fd);
            state->connectError = error;
            return CURL_SOCKET_BAD;
        }
        state->connected = true;
        return fd;
    }

    // Tells libcurl that the socket from onOpenSocket() is already connected, so libcurl does not
    // connect it again.
    static int onSocketOptions(void *, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

    // Each chunk is taken as text up to its first zero byte; the total counts every byte, and
    // an answer longer than the limit stops the transfer at once.
    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *state = static_cast<Exchange *>(self);
        const size_t length = size * count;
        state->total += length;
        if (state->total > static_cast<size_t>(ResponseCapacity)) {
            state->tooLong = true;
            // Returning less than length makes libcurl end the transfer with a write error;
            // exchange() checks tooLong before looking at that code.
            return 0;
        }
        state->received.append(data, strnlen(data, length));
        return length;
    }

    static size_t onHeader(char *, size_t size, size_t count, void *self)
    {
        static_cast<Exchange *>(self)->responseStarted = true;
        return size * count;
    }

    static int onConnected(void *self, char *, char *, int, int)
    {
        // libcurl calls this once the connection is set up and before the request is sent, so a
        // handshake failure leaves requestStarted false.
        static_cast<Exchange *>(self)->requestStarted = true;
        return CURL_PREREQFUNC_OK;
    }
};

WinHttpClient::WinHttpClient()
{
    ready = curlReady() ? 1 : 0;
    std::wmemcpy(agent, defaultAgent, std::wcslen(defaultAgent) + 1);
}

WinHttpClient::~WinHttpClient() = default;

bool WinHttpClient::setServer(int isSecure, const wchar_t *hostText, const wchar_t *address, int portNumber,
                              const wchar_t *agentText)
{
    // Cleared first, so any rejected argument leaves no server set and send() returns NoServer.
    serverSet = 0;
    const wchar_t *chosenAgent = agentText && *agentText ? agentText : defaultAgent;
    if (!fits(chosenAgent, AgentCapacity))
        return false;
    std::wmemcpy(agent, chosenAgent, std::wcslen(chosenAgent) + 1);
    secure = isSecure ? 1 : 0;

    if (hostText && *hostText) {
        QString name;
        // A host without a port gets 443 for https and 80 for http; portNumber is not used on this
        // path.
        int hostPort = secure ? 443 : 80;
        if (!fits(hostText, HostCapacity) ||
            !splitHostPort(QString::fromWCharArray(hostText), &name, &hostPort))
            return false;
        copyInto(host, name);
        port = hostPort;
        useServerAddress = 0;
    } else if (secure || !address || !*address || !fits(address, ServerAddressCapacity)) {
        // A bare server address is accepted only for plain http.
        return false;
    } else {
        std::wmemcpy(serverAddress, address, std::wcslen(address) + 1);
        port = portNumber > 0 ? portNumber : 80;
        useServerAddress = 1;
    }
    serverSet = 1;
    return true;
}

bool WinHttpClient::setRequest(const wchar_t *verbText, const wchar_t *pathText, const char *bodyText)
{
    requestSet = 0;
    const size_t bodyLength = bodyText ? std::strlen(bodyText) : 0;
    // BodyCapacity must also hold the body's terminating zero, so a body of exactly BodyCapacity
    // bytes is refused.
    if (!verbText || !pathText || !fits(verbText, VerbCapacity) || !fits(pathText, PathCapacity) ||
        bodyLength >= static_cast<size_t>(BodyCapacity))
        return false;
    std::wmemcpy(verb, verbText, std::wcslen(verbText) + 1);
    std::wmemcpy(path, pathText, std::wcslen(pathText) + 1);
    std::memcpy(body, bodyText ? bodyText : "", bodyLength + 1);
    hasBody = bodyLength > 0 ? 1 : 0;
    requestSet = 1;
    return true;
}

int WinHttpClient::send(int *systemError, int *httpStatus, char *response)
{
    if (!ready)
        return NotReady;
    if (!serverSet)
        return NoServer;
    if (!requestSet)
        return NoRequest;
    // busy.exchange(1) sets the flag and returns its old value, so a second caller gets Busy until
    // complete() clears it. The checks above return before the flag is touched.
    if (busy.exchange(1))
        return Busy;

    Exchange state;
    const int result = exchange(state, response);
    // complete() runs after every outcome of exchange(), so the handles are freed and busy is
    // cleared even on failure.
    complete(state, systemError, httpStatus);
    return result;
}

int WinHttpClient::exchange(Exchange &state, char *response)
{
    // The session: one transfer with the agent text, the environment's proxy settings (this
    // platform's default proxy configuration) and WinHTTP's default time limits.
    session = curl_easy_init();
    const QByteArray agentText = utf8(agent);
    if (!session || curl_easy_setopt(session, CURLOPT_USERAGENT, agentText.constData()) != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_CONNECTTIMEOUT_MS, defaultConnectTimeoutMs + handshakeTimeoutMs) !=
            CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_TIMEOUT_MS, long(exchangeTimeoutMs)) != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
        curl_easy_setopt(session, CURLOPT_LOW_SPEED_TIME, receiveTimeoutSeconds) != CURLE_OK) {
        state.systemError = NotEnoughMemory;
        return SessionFailed;
    }

    connection = curl_url();
    const QByteArray hostName = utf8(useServerAddress ? serverAddress : host);
    const QByteArray portText = QByteArray::number(port);
    // The URL is built from scheme, host and port parts; the host is the server address when
    // setServer() took that path.
    if (!connection ||
        curl_url_set(connection, CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(connection, CURLUPART_HOST, hostName.constData(), 0) != CURLUE_OK ||
        curl_url_set(connection, CURLUPART_PORT, portText.constData(), 0) != CURLUE_OK) {
        state.systemError = connection ? WinHttpInvalidUrl : NotEnoughMemory;
        return ConnectionFailed;
    }

    const QByteArray verbText = utf8(verb);
    const QByteArray target = utf8(path);
    // The path text is split at its first '?': "/a?x=1" gives path "/a" and query "x=1". An empty
    // path, as in "?x=1", is sent as "/".
    const int question = target.indexOf('?');
    const QByteArray pathPart = question < 0 ? target : target.left(question);
    // HEAD is set through CURLOPT_NOBODY, so libcurl expects no body after the head; every other
    // verb, GET included, goes out as a custom request.
    const bool requestMade =
        !verbText.isEmpty() &&
        curl_url_set(connection, CURLUPART_PATH, pathPart.isEmpty() ? "/" : pathPart.constData(), 0) ==
            CURLUE_OK &&
        (question < 0 ||
         curl_url_set(connection, CURLUPART_QUERY, target.mid(question + 1).constData(), 0) == CURLUE_OK) &&
        curl_easy_setopt(session, CURLOPT_CURLU, connection) == CURLE_OK &&
        (verbText == "HEAD"
             ? curl_easy_setopt(session, CURLOPT_NOBODY, 1L)
             : curl_easy_setopt(session, CURLOPT_CUSTOMREQUEST, verbText.constData())) == CURLE_OK;
    if (!requestMade) {
        state.systemError = verbText.isEmpty() ? InvalidParameter : WinHttpInvalidUrl;
        return RequestFailed;
    }

    if (secure) {
        state.connectTimeoutMs = secureConnectTimeoutMs;
        if (curl_easy_setopt(session, CURLOPT_CONNECTTIMEOUT_MS,
                             secureConnectTimeoutMs + handshakeTimeoutMs) != CURLE_OK) {
            state.systemError = InvalidParameter;
            return SecureOptionFailed;
        }
        // The extra authority file comes from Deployment::lockCloudCa(), and each setUpTls()
        // outcome has its own system error.
        switch (setUpTls(session, Deployment::lockCloudCa())) {
        case TlsSetup::Ok:
            break;
        case TlsSetup::ExtraAuthorityUnreadable:
            state.systemError = FileNotFound;
            return SecureOptionFailed;
        case TlsSetup::ExtraAuthorityNotPem:
            state.systemError = InvalidData;
            return SecureOptionFailed;
        case TlsSetup::OptionRefused:
            state.systemError = InvalidParameter;
            return SecureOptionFailed;
        }
    }

    for (const char *header : requestHeaders) {
        // On a failed append, request keeps the list built so far, so complete() can free it.
        curl_slist *added = curl_slist_append(request, header);
        if (!added) {
            state.systemError = NotEnoughMemory;
            return HeaderFailed;
        }
        request = added;
    }
    // libcurl would otherwise hold a larger body back until the server invites it.
    curl_slist *added = curl_slist_append(request, "Expect:");
    if (!added || curl_easy_setopt(session, CURLOPT_HTTPHEADER, added) != CURLE_OK) {
        request = added ? added : request;
        state.systemError = NotEnoughMemory;
        return HeaderFailed;
    }
    request = added;

    // The body's length is announced; a request without body announces 0, except for GET and HEAD.
    const bool announcesBody = hasBody || (verbText != "GET" && verbText != "HEAD");
    // CURLOPT_POSTFIELDS points at body without copying it, so body must stay unchanged until
    // curl_easy_perform returns.
    if (announcesBody) {
        curl_easy_setopt(session, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(session, CURLOPT_POSTFIELDSIZE, static_cast<long>(std::strlen(body)));
    }
    curl_easy_setopt(session, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(session, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(session, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(session, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(session, CURLOPT_PREREQFUNCTION, &Exchange::onConnected);
    curl_easy_setopt(session, CURLOPT_PREREQDATA, &state);
    curl_easy_setopt(session, CURLOPT_OPENSOCKETFUNCTION, &Exchange::onOpenSocket);
    curl_easy_setopt(session, CURLOPT_OPENSOCKETDATA, &state);
    curl_easy_setopt(session, CURLOPT_SOCKOPTFUNCTION, &Exchange::onSocketOptions);

    // Blocks the calling thread until the transfer ends or a time limit ends it.
    const CURLcode code = curl_easy_perform(session);
    if (state.tooLong)
        return ResponseTooLong;
    if (code == CURLE_OK) {
        std::memset(response, 0, ResponseCapacity);
        std::memcpy(response, state.received.data(), state.received.size());
        response[state.received.size()] = '\0';
        return Ok;
    }

    // Failures are sorted by the stage reached: name resolution, the TCP connect, the request
    // before it was sent, the wait for an answer, and reading the answer.
    const bool timedOut = code == CURLE_OPERATION_TIMEDOUT;
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
        state.systemError = WinHttpNameNotResolved;
        return ConnectionFailed;
    }
    // Before the own connect has succeeded, an ETIMEDOUT from onOpenSocket() or a libcurl time-out
    // gives WinHttpTimeout; anything else, such as a refused connection, gives
    // WinHttpCannotConnect.
    if (!state.connected && (code == CURLE_COULDNT_CONNECT || timedOut)) {
        state.systemError =
            state.connectError == ETIMEDOUT || timedOut ? WinHttpTimeout : WinHttpCannotConnect;
        return ConnectionFailed;
    }
    if (!state.requestStarted) {
        if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
            state.systemError = WinHttpInvalidUrl;
            return RequestFailed;
        }
        state.systemError = timedOut                     ? WinHttpTimeout
                            : isCertificateFailure(code) ? WinHttpSecureFailure
                                                         : WinHttpConnectionError;
        return SendFailed;
    }
    if (!state.responseStarted) {
        if (code == CURLE_SEND_ERROR) {
            state.systemError = WinHttpConnectionError;
            return SendFailed;
        }
        state.systemError = timedOut ? WinHttpTimeout
                            : code == CURLE_GOT_NOTHING || code == CURLE_WEIRD_SERVER_REPLY
                                ? WinHttpInvalidServerResponse
                                : WinHttpConnectionError;
        return NoResponse;
    }
    // After the answer has begun, a failed write or allocation reads as NotEnoughMemory, and any
    // other error as a time-out or a broken connection.
    if (code == CURLE_WRITE_ERROR || code == CURLE_OUT_OF_MEMORY) {
        state.systemError = NotEnoughMemory;
        return ReadFailed;
    }
    state.systemError = timedOut ? WinHttpTimeout : WinHttpConnectionError;
    return QueryDataFailed;
}

void WinHttpClient::complete(const Exchange &state, int *systemError, int *httpStatus)
{
    if (systemError)
        *systemError = state.systemError;
    if (httpStatus) {
        long status = 0;
        // The status stays 0 when there is no transfer or no answer was received.
        if (!session || curl_easy_getinfo(session, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            status = 0;
        *httpStatus = static_cast<int>(status);
    }
    // The transfer lets go of the header list and the address before either is freed.
    if (session) {
        curl_easy_setopt(session, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(session, CURLOPT_CURLU, nullptr);
    }
    curl_slist_free_all(request);
    request = nullptr;
    curl_url_cleanup(connection);
    connection = nullptr;
    curl_easy_cleanup(session);
    session = nullptr;
    // Cleared last, so the next send() can start only after every handle is freed.
    busy = 0;
}
