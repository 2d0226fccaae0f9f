#include "pagebridge.h"

// Ids travel as JavaScript numbers, hence double on the page's side of the channel.
void PageBridge::query(double id, const QString &request)
{
    const auto queryId = static_cast<qint64>(id);
    m_pending.insert(queryId);
    emit queryPosted(queryId, request);
}

bool PageBridge::answer(qint64 id, bool success, const QString &response, int error)
{
    if (!m_pending.remove(id))
        return false;
    emit queryAnswered(static_cast<double>(id), success, response, error);
    return true;
}
