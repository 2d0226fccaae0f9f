// The file name a server gives a download in its Content-Disposition header (RFC 6266).
#pragma once

#include <QByteArray>
#include <QString>

// The "filename*" parameter (RFC 8187, UTF-8 or ISO-8859-1) when present and readable, else
// "filename" (a token or a quoted string, percent escapes decoded, UTF-8 when the bytes are
// valid UTF-8 and ISO-8859-1 otherwise); empty when the header names no file. The name is
// returned as given: where it may be saved is the caller's concern.
QString contentDispositionFileName(const QByteArray &header);
