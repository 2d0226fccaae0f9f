/*
 * Returns true only when x is a newer dotted version than y, comparing parts numerically: "1.10"
 * beats "1.9". Parts that are not numbers count as 0. When the common parts are equal, the longer
 * string wins, so "1.2.0" beats "1.2".
 */
#include "versioncompare.h"

#include <QStringList>

namespace UpdateVersion {

bool compare(const QString &x, const QString &y)
{
    const QStringList xParts = x.split(QLatin1Char('.'));
    const QStringList yParts = y.split(QLatin1Char('.'));
    const int common = qMin(xParts.size(), yParts.size());
    for (int i = 0; i < common; ++i) {
        const qlonglong xPart = xParts[i].toLongLong(nullptr, 10);
        const qlonglong yPart = yParts[i].toLongLong(nullptr, 10);
        if (xPart != yPart)
            return xPart > yPart;
    }
    return yParts.size() < xParts.size();
}

} // namespace UpdateVersion
