// A small synchronous HTTP(S) client with the interface of the desks' WinHTTP client: the caller
// names the server and the request, and one send() performs the whole exchange, leaving at most
// ResponseCapacity bytes of answer in the caller's buffer. The exchange runs on libcurl; its
// failures are reported with the system error codes WinHTTP gives for the same failure, so the
// driver's log reads the same on every platform. Unlike a client that accepts any certificate,
// this one sends nothing to a server whose certificate chain and name it cannot verify against
// the system's trust store and the authority in HOSTARA_LOCK_CLOUD_CA.
#pragma once

#include <atomic>

typedef void CURL;
struct Curl_URL;
struct curl_slist;

class WinHttpClient
{
public:
    // Capacities count the terminating zero: a host holds at most 99 characters.
    static constexpr int AgentCapacity = 300;
    static constexpr int HostCapacity = 100;
    static constexpr int ServerAddressCapacity = 50;
    static constexpr int VerbCapacity = 20;
    static constexpr int PathCapacity = 100;
    static constexpr int BodyCapacity = 2000;
    // The caller's response buffer holds at least this many bytes plus the terminating zero.
    static constexpr int ResponseCapacity = 2000;

    enum Result {
        Ok = 0,
        NotReady = 1,
        NoServer = 2,
        NoRequest = 3,
        Busy = 4,
        SessionFailed = 5,
        ConnectionFailed = 6,
        RequestFailed = 7,
        SecureOptionFailed = 8,
        HeaderFailed = 9,
        SendFailed = 11,
        NoResponse = 12,
        QueryDataFailed = 13,
        ResponseTooLong = 15,
        ReadFailed = 16,
    };

    WinHttpClient();
    ~WinHttpClient();
    WinHttpClient(const WinHttpClient &) = delete;
    WinHttpClient &operator=(const WinHttpClient &) = delete;

    // A secure server is reached on port 443, or on the port its host ends in (":8443"); a plain
    // host on port 80 (or its own port), a plain server address on `port` (80 when 0 or less).
    // A null or empty agent selects the default. A text beyond its field's capacity, or a host
    // whose port is not a number from 1 to 65535, fails and leaves the client without a server.
    bool setServer(int secure, const wchar_t *host, const wchar_t *serverAddress, int port,
                   const wchar_t *agent);
    // The body is form-encoded text, up to its first zero byte; null for none. Fails for a null
    // verb or path and for a text beyond its field's capacity, which leaves the client without a
    // request.
    bool setRequest(const wchar_t *verb, const wchar_t *path, const char *body = nullptr);
    // Runs the exchange and returns a Result. The whole exchange ends within 10 seconds (a secure
    // connection must be made within 3), a time-out reported with WinHTTP's time-out code. From
    // SessionFailed on (and for Ok) it stores the system error code and the HTTP status (0 when none
    // arrived) and closes everything it opened, so the next send starts afresh; NotReady to Busy
    // return at once and store nothing.
    int send(int *systemError, int *httpStatus, char *response);

private:
    struct Exchange;
    int exchange(Exchange &state, char *response);
    void complete(const Exchange &state, int *systemError, int *httpStatus);

    CURL *session = nullptr;        // the transfer, opened with the agent text
    Curl_URL *connection = nullptr; // scheme, host and port
    curl_slist *request = nullptr;  // the request's header lines
    int secure = 0;
    wchar_t agent[AgentCapacity] = {};
    wchar_t host[HostCapacity] = {};
    wchar_t serverAddress[ServerAddressCapacity] = {};
    int port = 80;
    int useServerAddress = 0;
    int serverSet = 0;
    int ready = 0;
    int requestSet = 0;
    wchar_t verb[VerbCapacity] = {};
    wchar_t path[PathCapacity] = {};
    char body[BodyCapacity] = {};
    int hasBody = 0;
    // Set for the duration of send(); a second send on the same client, from any thread, is refused.
    std::atomic_int busy{0};
};
