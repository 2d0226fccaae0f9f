// The page's identity-card reads: on the web channel, on the browser's query route, and as the
// event of the continuous read. Each reads once, with a fresh driver for the reader chosen in
// the title bar, and tells the page when no reader is chosen.
#include "hostara.h"

#include "applog.h"
#include "bridgereply.h"
#include "busycursor.h"
#include "driverfactory.h"
#include "qcefview.h"
#include "staticdata.h"

namespace {

const QString noReaderText = QStringLiteral("no identity-card reader chosen");
constexpr int noReaderError = 1;

QJsonObject cardMembers(const IdCardInfo &card)
{
    return {
        {QStringLiteral("peopleIDCode"), card.idNumber}, {QStringLiteral("peopleName"), card.name},
        {QStringLiteral("peopleAddress"), card.address}, {QStringLiteral("peopleNation"), card.nation},
        {QStringLiteral("peopleSex"), card.sex},         {QStringLiteral("peopleBirthday"), card.birthday}};
}

} // namespace

bool Hostara::readIdCard(IdCardInfo *card, const QString &handler)
{
    const StaticData reload;
    const QString key = StaticData::settingsMap.value(QStringLiteral("verKey"));
    const std::shared_ptr<AbstractIdCard> driver = IdCardFactory::instance()->create(key);
    if (!driver) {
        AppLog(QStringLiteral("[ERROR] %1: No identity-card reader for the key \"%2\".").arg(handler, key));
        return false;
    }
    const BusyCursor busy;
    driver->ReadCard(card);
    return true;
}

void Hostara::announceIdCardReader()
{
    const StaticData reload;
    QCefEvent event(QStringLiteral("idCardReaderChosen"));
    event.setArguments({StaticData::settingsMap.value(QStringLiteral("verKey")),
                        StaticData::settingsMap.value(QStringLiteral("verName"))});
    broadcastEvent(event);
}

void Hostara::broadcastEvent(const QCefEvent &event)
{
    if (m_view)
        m_view->broadcastEvent(event);
}

// Empty fields mean no card was read; the driver has told the operator why.
void Hostara::handleReadIdCard(const QJsonObject &request)
{
    Q_UNUSED(request)
    IdCardInfo card;
    const bool haveReader = readIdCard(&card, QStringLiteral("handleReadIdCard"));
    QJsonObject reply = cardMembers(card);
    if (!haveReader)
        reply.insert(QStringLiteral("error"), noReaderText);
    reply.insert(QStringLiteral("method"), QStringLiteral("readIdCard"));
    sendReply(reply);
}

void Hostara::onIdCardRead(int browserId, int frameId, QCefQuery query)
{
    Q_UNUSED(browserId)
    Q_UNUSED(frameId)
    IdCardInfo card;
    if (readIdCard(&card, QStringLiteral("onIdCardRead")))
        query.setResponseResult(true, replyText(withRequestId(cardMembers(card), m_requestId)), 0);
    else
        query.setResponseResult(false, noReaderText, noReaderError);
    if (m_view)
        m_view->responseQCefQuery(query);
}

void Hostara::onContinuRead()
{
    if (!m_continuousReads.startRead())
        return;
    IdCardInfo card;
    if (!readIdCard(&card, QStringLiteral("onContinuRead"))) {
        QCefEvent failure(QStringLiteral("sendIdCardInfoFail"));
        failure.setArguments({QStringLiteral("错误"), QStringLiteral("读卡失败,请确认读卡器是否连接成功!")});
        broadcastEvent(failure);
        return;
    }
    if (card.idNumber.isEmpty())
        return;
    QCefEvent event(QStringLiteral("sendIdCardInfo"));
    event.setArguments({card.idNumber, card.name, card.address, card.nation, card.sex});
    broadcastEvent(event);
}
