// Compressed bodies as servers send them, built with zlib directly.
#pragma once

#include <QByteArray>

QByteArray gzipCompress(const QByteArray &data);

// A gzip stream of head followed by tail, cut right after head was flushed: it inflates to
// head and then runs out of input.
QByteArray gzipCutAfter(const QByteArray &head, const QByteArray &tail);
