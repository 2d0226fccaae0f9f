// The page's guest-card requests: one fresh driver per request, one reply per request, one line
// of the card audit trail per request. A failed reply says why, in the words the operator saw,
// with a key of the lock-failure vocabulary, and with a hint telling the clerk what to do.
#include "hostara.h"

#include "applog.h"
#include "bridgereply.h"
#include "cardaudittrail.h"
#include "cardoperation.h"
#include "driverfactory.h"
#include "failuretext.h"

#include <QJsonDocument>

#include <cstdlib>
#include <exception>

namespace {

// Read and cancel accept a request without a card record: an absent or non-object "cardInfo" gives
// a default LockCard instead of going through parseLockCard.
const QString cardInfoKey = QStringLiteral("cardInfo");
const QString invalidParameters = QStringLiteral("Invalid parameters");
const QString hintKey = QStringLiteral("hint");

// The record from "cardInfo" when it is an object; otherwise the empty record.
LockCard cardFromOptionalInfo(const QJsonObject &request)
{
    const QJsonValue info = request.value(cardInfoKey);
    return info.isObject() ? parseLockCard(info.toObject()) : LockCard();
}

} // namespace

// Creates the driver for operation.lockVer; on null the page has already been refused with
// NoDriver, so callers just return and never reply a second time.
std::shared_ptr<AbstractLock> Hostara::lockDriverFor(const CardOperation &operation, const QString &handler)
{
    std::shared_ptr<AbstractLock> driver = LockFactory::instance()->create(operation.lockVer);
    if (!driver) {
        AppLog(QStringLiteral("[ERROR] ") + handler + QStringLiteral(": Failed to create lock instance."));
        refuseCard(operation, QStringLiteral("Unsupported lock version"), LockFailure::NoDriver);
    }
    return driver;
}

// Answers a request that never reached a driver: an error reply carrying the failure's key and
// hint, then one Refused line in the audit trail under that same key.
void Hostara::refuseCard(const CardOperation &operation, const QString &error, LockFailure failure)
{
    const QString errorCode = lockFailureKey(failure);
    QJsonObject reply = errorReply(operation.method, error, errorCode);
    reply.insert(hintKey, lockFailureHint(failure));
    sendReply(reply);
    CardAuditTrail().append(operation.auditEntry(CardOperation::Outcome::Refused, errorCode, m_requestId));
}

// Answers a request the driver handled. members arrives by value so a handler can pass its payload
// in; only a failure adds the error text, key and hint, while succeed and method go into every
// reply.
void Hostara::answerCard(const CardOperation &operation, bool succeed, const QString &error,
                         LockFailure failure, QJsonObject members)
{
    QString errorCode;
    if (!succeed) {
        errorCode = lockFailureKey(failure);
        members.insert(QStringLiteral("error"), error);
        members.insert(QStringLiteral("errorCode"), errorCode);
        members.insert(hintKey, lockFailureHint(failure));
    }
    members.insert(QStringLiteral("succeed"), succeed);
    members.insert(QStringLiteral("method"), operation.method);
    const QJsonObject entry = operation.auditEntry(
        succeed ? CardOperation::Outcome::Succeeded : CardOperation::Outcome::Failed, errorCode, m_requestId);
    sendReply(members);
    CardAuditTrail().append(entry);
}

void Hostara::handleReadLockCard(const QJsonObject &request)
{
    CardOperation operation(QStringLiteral("readLockCard"), request);
    // The driver is chosen by lockVer, so an empty request or one without it is refused before any
    // driver exists.
    if (request.isEmpty() || !request.contains(QStringLiteral("lockVer"))) {
        AppLog(QStringLiteral("[ERROR] Invalid input parameters"));
        refuseCard(operation, invalidParameters, LockFailure::InvalidInput);
        return;
    }
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(operation, QStringLiteral("handleReadLockCard"));
    if (!driver)
        return;

    operation.card = cardFromOptionalInfo(request);
    // ReadCard hands back a heap string that this handler releases with std::free, or null on
    // failure; null also stands when ReadCard throws.
    char *result = nullptr;
    QString error;
    {
        const FailureText failureText;
        try {
            result = driver->ReadCard(&operation.card);
        } catch (const std::exception &exception) {
            AppLog(QStringLiteral("[ERROR] handleReadLockCard: ReadCard exception: ") +
                   QString::fromLocal8Bit(exception.what()));
        }
        error = failureText.text(QStringLiteral("Failed to read card."));
    }

    // Success means ReadCard returned a string at all, not that the string is valid JSON.
    const bool succeed = result != nullptr;
    QJsonObject members;
    if (succeed) {
        // The text is copied out before the driver's buffer is freed; everything below uses the
        // copy.
        const QByteArray text(result);
        std::free(result);
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // A JSON object goes back as an object and is also recorded on the operation; any other
        // text still succeeds and is echoed as a plain string under cardInfo.
        if (document.isObject()) {
            members.insert(cardInfoKey, document.object());
            operation.takeCardRead(document.object());
        } else {
            AppLog(QStringLiteral("[WARNING] handleReadLockCard: cardInfo is not a valid JSON string."));
            members.insert(cardInfoKey, QString::fromUtf8(text));
        }
    } else {
        AppLog(QStringLiteral("[ERROR] handleReadLockCard: Failed to read card."));
    }
    // driver->failure() is read on success too; answerCard only uses it when succeed is false.
    answerCard(operation, succeed, error, driver->failure(), members);
}

void Hostara::handleWriteLockCard(const QJsonObject &request)
{
    CardOperation operation(QStringLiteral("writeLockCard"), request);
    // Only the presence of cardInfo is checked here; a non-object value parses from an empty
    // object and is then refused by the expire check below.
    if (!request.contains(cardInfoKey)) {
        AppLog(QStringLiteral("[ERROR] Invalid input parameters"));
        refuseCard(operation, invalidParameters, LockFailure::InvalidInput);
        return;
    }
    operation.card = parseLockCard(request.value(cardInfoKey).toObject());
    // A card without a validity (an absent or unreadable expire reads as 0) would open the door
    // for no time at all, or for decades on encoders that keep a two-digit year.
    if (operation.card.expire <= operation.card.checkin || operation.card.expire == 0) {
        AppLog(QStringLiteral("[ERROR] handleWriteLockCard: expire missing or not after checkin"));
        // For example, checkin 1700000000 with the same expire is refused, since expire must be
        // strictly later.
        refuseCard(operation, invalidParameters, LockFailure::InvalidInput);
        return;
    }

    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(operation, QStringLiteral("handleWriteLockCard"));
    if (!driver)
        return;
    const FailureText failureText;
    // card is the operation's own record, so the echo below shows what the driver left in it.
    LockCard &card = operation.card;
    const bool succeed = driver->WriteCard(&card);
    // The driver may have changed the record (a card number it assigned, say): echo it as it is now.
    const QJsonObject written{
        {QStringLiteral("roomNo"), card.roomNo}, {QStringLiteral("lockNo"), card.lockNo},
        {QStringLiteral("cardNo"), card.cardNo}, {QStringLiteral("checkin"), card.checkin},
        {QStringLiteral("expire"), card.expire}, {QStringLiteral("replaceCard"), card.replaceCard}};
    // The error text is built even on success; answerCard adds it to the reply only on failure.
    answerCard(operation, succeed, failureText.text(QStringLiteral("Failed to write card.")),
               driver->failure(), {{cardInfoKey, written}});
}

void Hostara::handleClearLockCard(const QJsonObject &request)
{
    CardOperation operation(QStringLiteral("clearLockCard"), request);
    // Clear and cancel skip the input check of read and write: lockVer goes straight to
    // lockDriverFor.
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(operation, QStringLiteral("handleClearLockCard"));
    if (!driver)
        return;
    // Unlike read and cancel, clear always parses cardInfo; an absent or non-object value reaches
    // parseLockCard as an empty object.
    operation.card = parseLockCard(request.value(cardInfoKey).toObject());
    const FailureText failureText;
    const bool succeed = driver->ClearCard(&operation.card);
    answerCard(operation, succeed, failureText.text(QStringLiteral("Failed to clear card.")),
               driver->failure(), {});
}

void Hostara::handleCancelLockCard(const QJsonObject &request)
{
    CardOperation operation(QStringLiteral("cancelLockCard"), request);
    const std::shared_ptr<AbstractLock> driver =
        lockDriverFor(operation, QStringLiteral("handleCancelLockCard"));
    if (!driver)
        return;
    operation.card = cardFromOptionalInfo(request);
    const FailureText failureText;
    const bool succeed = driver->CancelCard(&operation.card);
    answerCard(operation, succeed, failureText.text(QStringLiteral("Failed to cancel card.")),
               driver->failure(), {});
}
