// Performs the page's HTTP requests and turns each answer into the page's reply. Requests run side
// by side on the event loop; they share kept connections and TLS sessions, nothing else.
#pragma once

#include "apirequest.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class HttpExchange;

class ApiRelay : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QJsonObject &reply)>;

    // Requests under way at once; one more is refused rather than queued.
    static constexpr int MaxInFlight = 32;
    // One limit covers connection set-up, sending and the whole answer.
    static constexpr int TimeoutMs = 10000;

    explicit ApiRelay(QObject *parent = nullptr);
    ~ApiRelay() override;

    // Starts the request and returns at once; nothing waits for the server. done receives the
    // page's reply when the answer or the time limit arrives, whichever is first, and before
    // request() returns when the request is refused before anything is sent. Requests still
    // under way when the relay goes are dropped unanswered.
    void request(const ApiRequest &req, Done done);

    int inFlight() const { return int(m_calls.size()); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Call;

    void finish(HttpExchange *exchange);
    std::unique_ptr<Call> takeCall(const std::function<bool(const Call &)> &matches);

    std::vector<std::unique_ptr<Call>> m_calls;
};
