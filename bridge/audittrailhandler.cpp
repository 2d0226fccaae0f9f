// "cardAuditTrail": what the console page shows of the card audit trail.
#include "hostara.h"

#include "applog.h"
#include "cardaudittrail.h"

namespace {

// As many as a support call needs; the file itself keeps far more.
constexpr int shownEntries = 50;

} // namespace

void Hostara::handleCardAuditTrail(const QJsonObject &request)
{
    Q_UNUSED(request)
    QString error;
    const QJsonArray entries = CardAuditTrail().latest(shownEntries, &error);
    QJsonObject reply{{QStringLiteral("succeed"), error.isEmpty()},
                      {QStringLiteral("method"), QStringLiteral("cardAuditTrail")},
                      {QStringLiteral("entries"), entries}};
    if (!error.isEmpty()) {
        AppLog(QStringLiteral("[WARNING] handleCardAuditTrail: ") + error);
        reply.insert(QStringLiteral("error"), error);
    }
    sendReply(reply);
}
