// The page's guest-card requests: one fresh driver per request, one reply per request.
#include "hostara.h"

#include "applog.h"
#include "driverfactory.h"

#include <QJsonDocument>

#include <cstdlib>
#include <exception>

namespace {

const QString lockVerKey = QStringLiteral("lockVer");
const QString cardInfoKey = QStringLiteral("cardInfo");

// The record from "cardInfo" when it is an object; otherwise the empty record.
LockCard cardFromOptionalInfo(const QJsonObject &request)
{
    const QJsonValue info = request.value(cardInfoKey);
    return info.isObject() ? parseLockCard(info.toObject()) : LockCard();
}

} // namespace

std::shared_ptr<AbstractLock> Hostara::lockDriverFor(const QJsonObject &request, const QString &method,
                                                     const QString &handler)
{
    std::shared_ptr<AbstractLock> driver =
        LockFactory::instance()->create(request.value(lockVerKey).toString());
    if (!driver) {
        AppLog(QStringLiteral("[ERROR] ") + handler + QStringLiteral(": Failed to create lock instance."));
        sendError(method, QStringLiteral("Unsupported lock version"));
    }
    return driver;
}

void Hostara::sendLockReply(const QString &method, bool succeed, const QJsonObject &members)
{
    QJsonObject reply = members;
    reply.insert(QStringLiteral("succeed"), succeed);
    reply.insert(QStringLiteral("method"), method);
    sendReply(reply);
}

void Hostara::handleReadLockCard(const QJsonObject &request)
{
    const QString method = QStringLiteral("readLockCard");
    if (request.isEmpty() || !request.contains(lockVerKey)) {
        AppLog(QStringLiteral("[ERROR] Invalid input parameters"));
        sendError(method, QStringLiteral("Invalid parameters"));
        return;
    }
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(request, method, QStringLiteral("handleReadLockCard"));
    if (!driver)
        return;

    LockCard card = cardFromOptionalInfo(request);
    char *result = nullptr;
    try {
        result = driver->ReadCard(&card);
    } catch (const std::exception &exception) {
        AppLog(QStringLiteral("[ERROR] handleReadLockCard: ReadCard exception: ") +
               QString::fromLocal8Bit(exception.what()));
    }

    const bool succeed = result != nullptr;
    QJsonObject members;
    if (succeed) {
        const QByteArray text(result);
        std::free(result);
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (document.isObject()) {
            members.insert(cardInfoKey, document.object());
        } else {
            AppLog(QStringLiteral("[WARNING] handleReadLockCard: cardInfo is not a valid JSON string."));
            members.insert(cardInfoKey, QString::fromUtf8(text));
        }
    } else {
        AppLog(QStringLiteral("[ERROR] handleReadLockCard: Failed to read card."));
    }
    sendLockReply(method, succeed, members);
}

void Hostara::handleWriteLockCard(const QJsonObject &request)
{
    const QString method = QStringLiteral("writeLockCard");
    if (!request.contains(cardInfoKey)) {
        AppLog(QStringLiteral("[ERROR] Invalid input parameters"));
        sendError(method, QStringLiteral("Invalid parameters"));
        return;
    }
    LockCard card = parseLockCard(request.value(cardInfoKey).toObject());
    // A card without a validity (an absent or unreadable expire reads as 0) would open the door
    // for no time at all, or for decades on encoders that keep a two-digit year.
    if (card.expire <= card.checkin || card.expire == 0) {
        AppLog(QStringLiteral("[ERROR] handleWriteLockCard: expire missing or not after checkin"));
        sendError(method, QStringLiteral("Invalid parameters"));
        return;
    }

    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(request, method, QStringLiteral("handleWriteLockCard"));
    if (!driver)
        return;
    const bool succeed = driver->WriteCard(&card);
    // The driver may have changed the record (a card number it assigned, say): echo it as it is now.
    const QJsonObject written{
        {QStringLiteral("roomNo"), card.roomNo}, {QStringLiteral("lockNo"), card.lockNo},
        {QStringLiteral("cardNo"), card.cardNo}, {QStringLiteral("checkin"), card.checkin},
        {QStringLiteral("expire"), card.expire}, {QStringLiteral("replaceCard"), card.replaceCard}};
    sendLockReply(method, succeed, {{cardInfoKey, written}});
}

void Hostara::handleClearLockCard(const QJsonObject &request)
{
    const QString method = QStringLiteral("clearLockCard");
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(request, method, QStringLiteral("handleClearLockCard"));
    if (!driver)
        return;
    LockCard card = parseLockCard(request.value(cardInfoKey).toObject());
    sendLockReply(method, driver->ClearCard(&card), {});
}

void Hostara::handleCancelLockCard(const QJsonObject &request)
{
    const QString method = QStringLiteral("cancelLockCard");
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(request, method, QStringLiteral("handleCancelLockCard"));
    if (!driver)
        return;
    LockCard card = cardFromOptionalInfo(request);
    sendLockReply(method, driver->CancelCard(&card), {});
}
