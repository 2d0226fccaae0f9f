/*
 * Guest-card checks run before any encoder is touched; each refusal is logged here, so a caller
 * only records its failure and stops.
 */
#include "guestcardcheck.h"

#include "applog.h"
#include "vendortext.h"

bool guestCardComplete(const LockCard &card)
{
    if (card.lockNo.trimmed().isEmpty()) {
        AppLog(QStringLiteral("[ERROR] WriteCard: lock number missing"));
        return false;
    }
    // A check-in at or before the epoch counts as missing too.
    if (card.checkin <= 0) {
        AppLog(QStringLiteral("[ERROR] WriteCard: checkin missing"));
        return false;
    }
    return true;
}

std::optional<QByteArray> gbkLockNo(const QString &lockNo, int maxBytes)
{
    const std::optional<QByteArray> bytes = VendorText::toGbk(lockNo, maxBytes);
    if (!bytes)
        AppLog(QStringLiteral("[ERROR] WriteCard: lock number cannot be encoded: ") + lockNo);
    return bytes;
}
