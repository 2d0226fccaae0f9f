// The update feed's JSON into its platform entries, and the versions it names through the version
// comparison, which must order them: never newer than itself, never both ways, and transitive.
// Each entry's ed25519 signature goes through the signature check, which must refuse it with a
// reason: no one can sign the input under the fixed key, and a text is never both a key and a
// signature.
#include "fuzztarget.h"
#include "installersignature.h"
#include "updatefeed.h"
#include "version.h"
#include "versioncompare.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// A key whose private half the input cannot know (the first test key of RFC 8032).
const QString fixedPublicKey = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");

void checkSignatureIsRefused(const QString &publicKey, const QString &signature, const QByteArray &message)
{
    const SignatureVerdict verdict = verifyEd25519(
        publicKey, signature, reinterpret_cast<const uchar *>(message.constData()), message.size());
    FUZZ_CHECK(!verdict.valid && !verdict.reason.isEmpty(), signature.toUtf8());
}

} // namespace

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
        for (const QString &platform : platforms) {
            const UpdateFeedEntry entry = readUpdateFeed(document, platform);
            versions.append(entry.latestVersion);
            checkSignatureIsRefused(fixedPublicKey, entry.ed25519, input);
            checkSignatureIsRefused(entry.ed25519, entry.ed25519, input);
        }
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
