// The program's one libcurl multi handle, driven by the event loop of the GUI thread: a socket
// notifier per socket libcurl watches and one timer for its time-outs, so transfers run side by
// side without threads of their own or nested loops. Connections stay in the multi's cache after
// their transfer and are taken again for the next request to the same host; TLS sessions and
// resolved names are shared between transfers, so a new connection resumes its session.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <unordered_map>

typedef void CURL;
typedef void CURLM;
typedef void CURLSH;
typedef int curl_socket_t;

class QSocketNotifier;

class CurlMulti : public QObject
{
    Q_OBJECT
public:
    // Connections kept for later requests, across every host.
    static constexpr long KeptConnections = 32;

    // The instance of the program, made on first use and owned by the application object.
    static CurlMulti &instance();
    // The instance when it exists, else null (it goes with the application object).
    static CurlMulti *existing();

    // What transfers share beyond the connection cache (TLS sessions, resolved names).
    CURLSH *share() const { return m_share; }

    // Starts a prepared transfer. done receives its result from the event loop once it ends,
    // never before add() returns; false when libcurl refused the transfer.
    bool add(CURL *transfer, std::function<void(int result)> done);
    // Ends a transfer that has not reported yet; done is not called. A connection in the middle
    // of an answer closes.
    void remove(CURL *transfer);

private:
    struct Watch;

    explicit CurlMulti(QObject *parent);
    ~CurlMulti() override;

    static int onSocket(CURL *transfer, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void reportFinished();

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::unordered_map<CURL *, std::function<void(int)>> m_transfers;
};
