// The update feed's JSON into its platform entries, and the versions it names through the version
// comparison, which must order them: never newer than itself, never both ways, and transitive.
#include "fuzztarget.h"
#include "updatefeed.h"
#include "version.h"
#include "versioncompare.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    QStringList versions{QStringLiteral(HOSTARA_VERSION)};
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (document.isNull()) {
        // Not a feed: each line is a version text.
        versions += QString::fromUtf8(input).split(QLatin1Char('\n')).mid(0, 6);
    } else {
        const QStringList platforms =
            document.object().value(QStringLiteral("updates")).toObject().keys().mid(0, 6) +
            QStringList{QString()};
        for (const QString &platform : platforms)
            versions.append(readUpdateFeed(document, platform).latestVersion);
    }

    for (const QString &a : versions) {
        FUZZ_CHECK(!UpdateVersion::compare(a, a), a.toUtf8());
        for (const QString &b : versions) {
            const QByteArray pair = (a + QLatin1Char('\n') + b).toUtf8();
            FUZZ_CHECK(!(UpdateVersion::compare(a, b) && UpdateVersion::compare(b, a)), pair);
            if (!UpdateVersion::compare(a, b))
                continue;
            for (const QString &c : versions) {
                if (UpdateVersion::compare(b, c))
                    FUZZ_CHECK(UpdateVersion::compare(a, c), pair + '\n' + c.toUtf8());
            }
        }
    }
    return 0;
}
