#include "curlmulti.h"

#include "curltls.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <curl/curl.h>

struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

namespace {

QPointer<CurlMulti> theInstance;

// A notifier may be the one whose signal is being delivered; it goes once that is over.
void retire(QSocketNotifier *notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
}

} // namespace

CurlMulti &CurlMulti::instance()
{
    if (!theInstance)
        theInstance = new CurlMulti(QCoreApplication::instance());
    return *theInstance;
}

CurlMulti *CurlMulti::existing()
{
    return theInstance.data();
}

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    curlReady();
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, KeptConnections);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    for (const auto &transfer : m_transfers)
        curl_multi_remove_handle(m_multi, transfer.first);
    curl_multi_cleanup(m_multi);
    curl_share_cleanup(m_share);
    for (auto &watched : m_watches) {
        delete watched.second.read;
        delete watched.second.write;
    }
}

bool CurlMulti::add(CURL *transfer, std::function<void(int)> done)
{
    if (!m_multi || curl_easy_setopt(transfer, CURLOPT_SHARE, m_share) != CURLE_OK ||
        curl_multi_add_handle(m_multi, transfer) != CURLM_OK)
        return false;
    m_transfers.emplace(transfer, std::move(done));
    // The request goes out now rather than one pass of the event loop later, when the timer
    // libcurl has just asked for would fire. A transfer that ended at once (fewer running than
    // taken in) is reported from the event loop, as every other end is.
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    if (size_t(running) < m_transfers.size())
        QMetaObject::invokeMethod(this, &CurlMulti::reportFinished, Qt::QueuedConnection);
    return true;
}

void CurlMulti::remove(CURL *transfer)
{
    if (m_transfers.erase(transfer))
        curl_multi_remove_handle(m_multi, transfer);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    QTimer &timer = static_cast<CurlMulti *>(self)->m_timer;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_watches.find(socket);
        if (found == m_watches.end())
            return;
        retire(found->second.read);
        retire(found->second.write);
        m_watches.erase(found);
        return;
    }
    Watch &watched = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type, int event) {
        auto *made = new QSocketNotifier(socket, type, this);
        connect(made, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        return made;
    };
    if (!watched.read)
        watched.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (!watched.write)
        watched.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    watched.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watched.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

// One call per readiness: libcurl reads at most a bounded amount in it, so a busy socket cannot
// keep the loop from other sockets and the page's messages.
void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportFinished();
}

void CurlMulti::reportFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *transfer = message->easy_handle;
        const int result = message->data.result;
        const auto found = m_transfers.find(transfer);
        if (found == m_transfers.end())
            continue;
        const std::function<void(int)> done = std::move(found->second);
        m_transfers.erase(found);
        curl_multi_remove_handle(m_multi, transfer);
        done(result);
    }
}
