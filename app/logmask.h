// Keeps credentials out of the plain-text log: requests, card records and server answers carry
// login values (passwords, client secrets, tokens, authorization headers, cookies) among their
// members, in relayed bodies and in URLs.
#pragma once

#include <QString>

// Returns the text with the whole value (string, number, object or array) of every member named
// "password", "clientSecret", "secret", "token", "Authorization", "Proxy-Authorization" or
// "Cookie" (any ASCII letter case, at any depth) replaced by "***", once. A string's own text is
// masked the same way, so a JSON body carried as a string loses its credentials too. URLs lose
// their userinfo and the values of query parameters with those names. Everything else stays
// exactly as written, and text that is not JSON is masked wherever it has that shape (a cut
// request, a server's broken answer).
//
// Linear in the text's length, and a text in which none of the names can occur costs one scan.
QString maskCredentials(const QString &text);
