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

#include <QScopedValueRollback>

namespace {

const QString noReaderText = QStringLiteral("no identity-card reader chosen");
constexpr int noReaderError = 1;
const QString readUnderWayText = QStringLiteral("identity-card read already in progress");
constexpr int readUnderWayError = 2;

QJsonObject cardMembers(const IdCardInfo &card)
{
    return {
        {QStringLiteral("peopleIDCode"), card.idNumber}, {QStringLiteral("peopleName"), card.name},
        {QStringLiteral("peopleAddress"), card.address}, {QStringLiteral("peopleNation"), card.nation},
        {QStringLiteral("peopleSex"), card.sex},         {QStringLiteral("peopleBirthday"), card.birthday}};
}

} // namespace

Hostara::IdCardRead Hostara::readIdCard(IdCardInfo *card, const QString &handler)
{
    if (m_idCardReadUnderWay) {
        AppLog(QStringLiteral("[WARNING] %1: %2").arg(handler, readUnderWayText));
        return IdCardRead::AlreadyUnderWay;
    }
    // Declared before the driver, so the read counts as under way until the driver has closed
    // its port and released its library.
    const QScopedValueRollback<bool> underWay(m_idCardReadUnderWay, true);
    const StaticData reload;
    const QString key = StaticData::settingsMap.value(QStringLiteral("verKey"));
    const std::shared_ptr<AbstractIdCard> driver = IdCardFactory::instance()->create(key);
    if (!driver) {
        AppLog(QStringLiteral("[ERROR] %1: No identity-card reader for the key \"%2\".").arg(handler, key));
        return IdCardRead::NoReader;
    }
    const BusyCursor busy;
    driver->ReadCard(card);
    return IdCardRead::Done;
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
    const IdCardRead read = readIdCard(&card, QStringLiteral("handleReadIdCard"));
    QJsonObject reply = cardMembers(card);
    if (read == IdCardRead::NoReader)
        reply.insert(QStringLiteral("error"), noReaderText);
    else if (read == IdCardRead::AlreadyUnderWay)
        reply.insert(QStringLiteral("error"), readUnderWayText);
    reply.insert(QStringLiteral("method"), QStringLiteral("readIdCard"));
    sendReply(reply);
}

void Hostara::onIdCardRead(int browserId, int frameId, QCefQuery query)
{
    Q_UNUSED(browserId)
    Q_UNUSED(frameId)
    IdCardInfo card;
    switch (readIdCard(&card, QStringLiteral("onIdCardRead"))) {
    case IdCardRead::Done:
        query.setResponseResult(true, replyText(withRequestId(cardMembers(card), m_requestId)), 0);
        break;
    case IdCardRead::NoReader:
        query.setResponseResult(false, noReaderText, noReaderError);
        break;
    case IdCardRead::AlreadyUnderWay:
        query.setResponseResult(false, readUnderWayText, readUnderWayError);
        break;
    }
    if (m_view)
        m_view->responseQCefQuery(query);
}

void Hostara::onContinuRead()
{
    if (!m_continuousReads.startRead())
        return;
    IdCardInfo card;
    const IdCardRead read = readIdCard(&card, QStringLiteral("onContinuRead"));
    if (read == IdCardRead::AlreadyUnderWay)
        return;
    if (read == IdCardRead::NoReader) {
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
