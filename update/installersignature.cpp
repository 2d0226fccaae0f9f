/*
 * Checks an Ed25519 signature over a memory block or a memory-mapped file with OpenSSL. Both the
 * key and the signature arrive as base64 text, and each is decoded and length-checked before
 * OpenSSL sees it. Every failure comes back as a verdict carrying a readable reason, never as an
 * exception.
 */
#include "installersignature.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <openssl/evp.h>

namespace {

const int publicKeySize = 32;
const int signatureSize = 64;

// Strict base64 (no stray characters) of exactly size bytes; empty when the text is not that.
QByteArray decodeBase64Of(const QString &text, int size)
{
    // Surrounding whitespace is trimmed first. AbortOnBase64DecodingErrors rejects any character
    // outside the alphabet instead of skipping it, and a wrong decoded length is also turned into
    // an empty result.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

SignatureVerdict refused(const QString &reason)
{
    return {false, reason};
}

} // namespace

SignatureVerdict verifyEd25519(const QString &publicKey, const QString &signature, const uchar *data,
                               qint64 size)
{
    const QByteArray key = decodeBase64Of(publicKey, publicKeySize);
    if (key.isEmpty())
        return refused(QStringLiteral("the built-in public key is not base64 of 32 bytes"));
    // An empty signature is caught before decoding so that its reason says the feed gave none,
    // rather than calling it malformed base64.
    if (signature.trimmed().isEmpty())
        return refused(QStringLiteral("the update feed gives no ed25519 signature"));
    const QByteArray signatureBytes = decodeBase64Of(signature, signatureSize);
    if (signatureBytes.isEmpty())
        return refused(QStringLiteral("the ed25519 signature is not base64 of 64 bytes"));

    // Each OpenSSL object is held in a unique_ptr with its matching free function, so every early
    // return releases what was created.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const uchar *>(key.constData()), size_t(key.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return refused(QStringLiteral("the built-in public key is not an Ed25519 key"));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest type is null and the later check is one-shot
    // over the whole message.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return refused(QStringLiteral("the signature check cannot be prepared"));

    // A zero-length message still gets a non-null pointer, so the empty case never hands OpenSSL a
    // null data pointer.
    static const uchar nothing = 0;
    const int result =
        EVP_DigestVerify(context.get(), reinterpret_cast<const uchar *>(signatureBytes.constData()),
                         size_t(signatureBytes.size()), size > 0 ? data : &nothing, size_t(size));
    // Any result other than 1 is treated as a mismatch, including OpenSSL's own error values.
    if (result != 1)
        return refused(QStringLiteral("the signature does not match the file"));
    return {true, QString()};
}

SignatureVerdict verifyFileEd25519(const QString &publicKey, const QString &signature, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("the file cannot be read: %1").arg(file.errorString()));
    const qint64 size = file.size();
    // An empty file is checked as an empty message without mapping it.
    if (size == 0)
        return verifyEd25519(publicKey, signature, nullptr, 0);
    // The mapping belongs to `file` and stays valid until `file` goes out of scope, which happens
    // only after the check below returns.
    const uchar *data = file.map(0, size);
    if (!data)
        return refused(QStringLiteral("the file cannot be read: %1").arg(file.errorString()));
    return verifyEd25519(publicKey, signature, data, size);
}
