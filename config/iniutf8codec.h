// The text codec of the settings file: UTF-8 that keeps characters beyond the Basic
// Multilingual Plane whole.
#pragma once

#include <QString>

class QTextCodec;

// Qt 5's INI writer hands a non-ASCII value to its codec one UTF-16 unit at a time, so the
// stock UTF-8 codec sees each half of a surrogate pair alone and drops it ("A😀B" would read "AB").
// This codec holds a leading half until the next call brings the trailing one; a half left
// without its partner cannot be written as UTF-8 and is dropped alone. Reading is plain UTF-8,
// so every file the stock codec wrote reads as before.
QTextCodec *iniUtf8Codec();

// The text as the file can hold it: each surrogate half without its partner becomes U+FFFD.
// Values go through this before they are written, so that the codec above never holds a half
// from one value when the next one begins.
QString storableText(const QString &text);
