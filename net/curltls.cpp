/*
 * Sets a libcurl transfer to verify the peer's chain and host name over TLS 1.2 or later, and
 * picks the authorities it trusts. Those are the file named in SSL_CERT_FILE, else libcurl's
 * built-in bundle, with an optional extra PEM file merged with them into one in-memory blob.
 * libcurl's global set-up is tried only once.
 */
#include "curltls.h"

#include <QByteArray>
#include <QFile>

#include <curl/curl.h>

namespace {

QString systemAuthorities()
{
    const QString replaced = qEnvironmentVariable("SSL_CERT_FILE");
    if (!replaced.isEmpty())
        return replaced;
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return info->cainfo ? QFile::decodeName(info->cainfo) : QString();
}

} // namespace

bool curlReady()
{
    // A function-local static makes curl_global_init run on the first call only; a failure is kept
    // and never retried.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

TlsSetup setUpTls(CURL *handle, const QString &extraAuthorityFile)
{
    if (curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)) != CURLE_OK)
        return TlsSetup::OptionRefused;

    const QString system = systemAuthorities();
    if (extraAuthorityFile.isEmpty()) {
        if (system.isEmpty())
            return TlsSetup::Ok;
        return curl_easy_setopt(handle, CURLOPT_CAINFO, QFile::encodeName(system).constData()) == CURLE_OK
                   ? TlsSetup::Ok
                   : TlsSetup::OptionRefused;
    }

    QFile extra(extraAuthorityFile);
    if (!extra.open(QIODevice::ReadOnly))
        return TlsSetup::ExtraAuthorityUnreadable;
    QByteArray pem = extra.readAll();
    if (!pem.contains("-----BEGIN CERTIFICATE-----"))
        return TlsSetup::ExtraAuthorityNotPem;
    // A blob replaces the bundle libcurl would read, so the system's authorities go into it too.
    QFile systemFile(system);
    if (!system.isEmpty() && systemFile.open(QIODevice::ReadOnly))
        pem += '\n' + systemFile.readAll();
    // CURL_BLOB_COPY has libcurl keep its own copy, so pem may go away on return; an unreadable
    // system file leaves only the extra authorities in the blob.
    curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
    return curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK ? TlsSetup::Ok
                                                                            : TlsSetup::OptionRefused;
}
