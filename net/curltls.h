// The libcurl set-up every HTTPS exchange of the program shares, the page's relay and the lock
// cloud's client alike: the peer's chain and host name are verified, and only TLS 1.2 or later
// is spoken.
#pragma once

#include <QString>

typedef void CURL;

enum class TlsSetup { Ok, ExtraAuthorityUnreadable, ExtraAuthorityNotPem, OptionRefused };

// libcurl's global state, initialised once for the program; false when that failed.
bool curlReady();

// Trusts the system's store (the file named in SSL_CERT_FILE replaces libcurl's bundle, as it
// does for OpenSSL), plus the PEM authorities in extraAuthorityFile when that is not empty.
TlsSetup setUpTls(CURL *handle, const QString &extraAuthorityFile);
