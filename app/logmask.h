// Keeps credentials out of the plain-text log: requests and card records carry the page's
// login values (passwords, client secrets, tokens) among their members.
#pragma once

#include <QString>

// Returns the JSON text with the value of every member named "password", "clientSecret",
// "secret" or "token" (any letter case, at any depth) replaced by "***"; everything else stays
// exactly as written. Text that is not JSON comes back unchanged.
QString maskCredentials(const QString &jsonText);
