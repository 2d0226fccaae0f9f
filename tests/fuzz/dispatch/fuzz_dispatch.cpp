// The page's text through the message route: logged masked, parsed, and handed to the handler
// its method names, here handlers that only record what reached them.
#include "fuzztarget.h"
#include "requestdispatch.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QList>

namespace {

struct Recorder
{
    QStringList methods;
    QList<QJsonObject> requests;
};

const HandlerTable<Recorder> &recordingTable()
{
    static const HandlerTable<Recorder> table = [] {
        HandlerTable<Recorder> handlers;
        for (const char *method : {"readLockCard", "writeLockCard", "clearLockCard", "cancelLockCard",
                                   "readIdCard", "otaRequest", "setLocalStorage"}) {
            handlers.insert(QLatin1String(method), [method](Recorder &recorder, const QJsonObject &request) {
                recorder.methods.append(QLatin1String(method));
                recorder.requests.append(request);
            });
        }
        return handlers;
    }();
    return table;
}

// A text from the channel arrives as UTF-16; inputs that begin with a little-endian byte-order
// mark are taken as such, so lone surrogates and NULs reach the route too.
QString messageText(const QByteArray &input)
{
    if (input.startsWith("\xff\xfe"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(input.constData() + 2),
                                  (input.size() - 2) / 2);
    return QString::fromUtf8(input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    const QByteArray input = Fuzz::bytes(data, size);
    const QString text = messageText(input);

    Recorder recorder;
    QList<QJsonObject> replies;
    dispatchMessage<Recorder>(text, recordingTable(), recorder,
                              [&replies](const QJsonObject &reply) { replies.append(reply); });

    const std::optional<QJsonObject> request = parseRequest(text);
    if (!request) {
        FUZZ_CHECK(recorder.methods.isEmpty() && replies.isEmpty(), input);
        return 0;
    }
    const QString method = request->value(QStringLiteral("method")).toString();
    if (recordingTable().contains(method)) {
        FUZZ_CHECK(recorder.methods == QStringList{method} && replies.isEmpty(), input);
        FUZZ_CHECK(recorder.requests.first() == *request, input);
        return 0;
    }
    FUZZ_CHECK(recorder.methods.isEmpty() && replies.size() == 1, input);
    const QJsonObject reply = QJsonDocument::fromJson(replyText(replies.first()).toUtf8()).object();
    FUZZ_CHECK(reply.value(QStringLiteral("method")).toString() == method, input);
    FUZZ_CHECK(reply.value(QStringLiteral("message")).toString() == QLatin1String("unsupported method"),
               input);
    return 0;
}
