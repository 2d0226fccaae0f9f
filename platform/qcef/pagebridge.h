// The view's end of the page's query route and events, published to the page's own channel.
#pragma once

#include <QObject>
#include <QSet>
#include <QVariantList>

class PageBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers a pending query; false when the page no longer waits for it.
    bool answer(qint64 id, bool success, const QString &response, int error);
    void forgetPendingQueries() { m_pending.clear(); }

    Q_INVOKABLE void query(double id, const QString &request);

signals:
    void queryPosted(qint64 id, const QString &request);
    void queryAnswered(double id, bool success, const QString &response, int error);
    void eventBroadcast(const QString &name, const QVariantList &arguments);

private:
    QSet<qint64> m_pending;
};
