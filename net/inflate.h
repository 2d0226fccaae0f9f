// Bounded zlib inflation: an answer of a few kilobytes must not be able to take the program's
// memory by inflating to gigabytes.
#pragma once

#include <QByteArray>

// Largest decoded answer body the relay accepts.
constexpr qint64 MaxDecodedBodySize = 64 * 1024 * 1024;

enum class InflateResult { Done, Failed, TooLarge };

// Inflates a gzip stream in 4096-byte output steps. A stream that ends early yields what was
// inflated so far when the last step did not fill its buffer.
InflateResult gunzip(const QByteArray &input, qint64 limit, QByteArray *output);

// Inflated size of a body in qCompress()'s format (4-byte big-endian length, zlib stream),
// checked against limit before qUncompress() is trusted with it: qUncompress() allocates the
// declared length at once and keeps doubling its buffer for a stream that inflates further.
InflateResult checkQtCompressedSize(const QByteArray &input, qint64 limit);
