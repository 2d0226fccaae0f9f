// An answer as the relay reads it: the lines before the body, handed over one at a time, interim
// answers and trailers included, then the body decoded by what the final answer's fields say.
#include "fuzztarget.h"
#include "responsebody.h"
#include "responsehead.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    const QByteArray input = Fuzz::bytes(data, size);

    ResponseHead head;
    int offset = 0;
    int taken = 0;
    bool failed = false;
    while (offset < input.size() && !head.isComplete()) {
        const int end = input.indexOf('\n', offset);
        const QByteArray line = input.mid(offset, end < 0 ? -1 : end - offset + 1);
        offset += line.size();
        taken += line.size();
        const ResponseHead::Step step = head.addLine(line);
        if (step == ResponseHead::Step::Failed) {
            failed = true;
            break;
        }
        FUZZ_CHECK(taken <= ResponseHead::MaxSize, input.toBase64());
        FUZZ_CHECK((step == ResponseHead::Step::Complete) == head.isComplete(), input.toBase64());
    }
    if (failed) {
        FUZZ_CHECK(!head.error().isEmpty(), input.toBase64());
        FUZZ_CHECK(head.addLine("X-After: 1\r\n") == ResponseHead::Step::Failed, input.toBase64());
        return 0;
    }
    if (!head.isComplete())
        return 0;

    FUZZ_CHECK(head.status() >= 200 || head.status() == 101, input.toBase64());
    FUZZ_CHECK(head.status() <= 999, input.toBase64());
    const qint64 length = head.contentLength();
    FUZZ_CHECK(length == -1 || head.field("Content-Length").toLongLong() == length, input.toBase64());
    decodeResponseBody(input.mid(offset), QString::fromLatin1(head.field("Content-Encoding")));
    return 0;
}
