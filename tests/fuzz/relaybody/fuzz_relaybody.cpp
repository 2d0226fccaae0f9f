// An answer body as the relay decodes it: gzip and qCompress()'s deflate inflated within a limit,
// and the whole decoding into the page's JSON object under the 64 MiB cap.
#include "fuzztarget.h"
#include "inflate.h"
#include "responsebody.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    // Byte 0: what to decode with; bytes 1 and 2: a limit small enough for the fuzzer to pass;
    // the rest: the body.
    if (size < 3)
        return 0;
    const quint8 mode = data[0];
    const qint64 limit = qint64(data[1]) << 8 | data[2];
    const QByteArray body = Fuzz::bytes(data + 3, size - 3);

    switch (mode % 4) {
    case 0: {
        QByteArray output;
        const InflateResult result = gunzip(body, limit, &output);
        FUZZ_CHECK(output.size() <= limit, body.toBase64());
        if (result == InflateResult::Done && !body.isEmpty()) {
            QByteArray unlimited;
            if (gunzip(body, MaxDecodedBodySize, &unlimited) == InflateResult::Done)
                FUZZ_CHECK(unlimited == output, body.toBase64());
        }
        break;
    }
    case 1:
        if (checkQtCompressedSize(body, limit) == InflateResult::Done)
            FUZZ_CHECK(qUncompress(body).size() <= limit, body.toBase64());
        break;
    default: {
        static const char *const encodings[] = {"gzip", "deflate", "", "br"};
        decodeResponseBody(body, QLatin1String(encodings[(mode / 4) % 4]));
        break;
    }
    }
    return 0;
}
