// Keeps credentials out of the plain-text log: requests, card records and server answers carry
// login values (passwords, client secrets, tokens, API keys, authorization headers, cookies,
// session ids) among their members, in relayed bodies, in form fields and in URLs.
#pragma once

#include <QString>

// A credential is named so that the name, in ASCII lower case and without '_', '-' and '.', ends
// in "token", "secret", "password", "passwd", "pwd", "apikey" or "sessionid", or is "pin",
// "authorization", "proxyauthorization", "cookie" or "setcookie": "access_token", "X-Api-Key",
// "clientSecret", "Set-Cookie" and "JSESSIONID" all are.
//
// Returns the text with the whole value (string, number, object or array) of every JSON member
// with a credential name (at any depth) replaced by "***", once. A string's own text is masked
// the same way, so a JSON or form body carried as a string loses its credentials too. Form fields
// ("name=value" joined by '&', the name compared percent-decoded) lose the values of credential
// names up to the next '&', in bodies, answers and URL queries (where ';' and '#' also end a
// value). URLs lose their userinfo: everything between "://" and the last '@' before the path,
// whatever it holds. Everything else stays exactly as written, and text that is not JSON is
// masked wherever it has that shape (a cut request, a server's broken answer).
//
// Linear in the text's length, and a text in which none of the names can occur costs one scan.
QString maskCredentials(const QString &text);

// The same for a text that is a URL as a page sent it: spaces and quotes do not end it, so
// nothing of its userinfo or of a credential in its query reaches the log.
QString maskUrlCredentials(const QString &url);
