// The file name a download is saved under, from what the server or the feed gives it.
#pragma once

#include <QByteArray>
#include <QString>

// The "filename*" parameter (RFC 8187, UTF-8 or ISO-8859-1) when present and readable, else
// "filename" (a token or a quoted string, percent escapes decoded, UTF-8 when the bytes are
// valid UTF-8 and ISO-8859-1 otherwise); empty when the header names no file. The name is
// returned as given: where it may be saved is the caller's concern.
QString contentDispositionFileName(const QByteArray &header);

// The last path segment of the name given, with "_" for each character a Windows file name cannot
// hold, or the program's default name when that leaves none usable: a name like "../x" cannot
// place the file outside the download folder.
QString downloadFileName(const QString &given);
