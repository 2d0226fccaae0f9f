/*
 * Turns an "otaRequest" message into an ApiRequest for the relay, taking the HTTP fields from the
 * request's "api" object.
 */
#include "apirelay.h"
#include "hostara.h"

void Hostara::handleOtaRequest(const QJsonObject &request)
{
    // A missing or non-object "api" reads as an empty object, so url, method and body come out
    // empty.
    const QJsonObject api = request.value(QStringLiteral("api")).toObject();
    ApiRequest apiRequest;
    apiRequest.method = request.value(QStringLiteral("method")).toString();
    apiRequest.channel = request.value(QStringLiteral("channel")).toString();
    apiRequest.url = api.value(QStringLiteral("url")).toString();
    apiRequest.requestMethod = api.value(QStringLiteral("requestMethod")).toString();
    apiRequest.body = api.value(QStringLiteral("body")).toString();
    apiRequest.headers = api.value(QStringLiteral("headers")).toObject();

    // The answer comes once this handler has returned, when another request may be in hand.
    m_relay->request(apiRequest, [this, requestId = m_requestId](const QJsonObject &reply) {
        // The captured requestId is the one of the request that asked, not whatever m_requestId
        // holds when the answer arrives.
        sendReply(reply, requestId);
    });
}
