// A card's JSON from the page into the guest-card record, and the record back into the full and
// the short JSON forms the drivers log and return.
#include "fuzztarget.h"
#include "lockcard.h"

#include <QCoreApplication>
#include <QJsonDocument>

// For any JSON object in the input, checks that the card parseLockCard builds survives
// lockCardToJson. hotelId, roomNo, lockNo, checkin, expire and every extra entry (as text) must
// come back equal, with dynamicParams holding exactly as many entries as extra. Input that is not
// a JSON object is skipped. The short summary need only parse as an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    const QByteArray input = Fuzz::bytes(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (!document.isObject())
        return 0;

    const LockCard card = parseLockCard(document.object());

    const QJsonDocument full = QJsonDocument::fromJson(card.lockCardToJson().toUtf8());
    FUZZ_CHECK(full.isObject(), input);
    const QJsonObject fullObject = full.object();
    FUZZ_CHECK(fullObject.value(QStringLiteral("hotelId")).toString() == card.hotelId, input);
    FUZZ_CHECK(fullObject.value(QStringLiteral("roomNo")).toString() == card.roomNo, input);
    FUZZ_CHECK(fullObject.value(QStringLiteral("lockNo")).toString() == card.lockNo, input);
    FUZZ_CHECK(fullObject.value(QStringLiteral("checkin")).toInt() == card.checkin, input);
    FUZZ_CHECK(fullObject.value(QStringLiteral("expire")).toInt() == card.expire, input);
    const QJsonObject dynamicParams = fullObject.value(QStringLiteral("dynamicParams")).toObject();
    FUZZ_CHECK(dynamicParams.size() == card.extra.size(), input);
    for (auto entry = card.extra.cbegin(); entry != card.extra.cend(); ++entry)
        FUZZ_CHECK(dynamicParams.value(entry.key()).toString() == entry.value().toString(), input);

    const QJsonDocument summary = QJsonDocument::fromJson(lockCardSummary(card).toUtf8());
    FUZZ_CHECK(summary.isObject(), input);

    int hotelId = 0;
    // When parseHotelId accepts the text, its number must match QString::toInt of the same text;
    // both are compared as decimal strings.
    if (parseHotelId(card.hotelId, &hotelId))
        FUZZ_CHECK(QString::number(hotelId) == QString::number(card.hotelId.toInt()), input);
    return 0;
}
