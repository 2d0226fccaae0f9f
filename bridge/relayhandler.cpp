#include "apirelay.h"
#include "hostara.h"

void Hostara::handleOtaRequest(const QJsonObject &request)
{
    const QJsonObject api = request.value(QStringLiteral("api")).toObject();
    ApiRequest apiRequest;
    apiRequest.method = request.value(QStringLiteral("method")).toString();
    apiRequest.channel = request.value(QStringLiteral("channel")).toString();
    apiRequest.url = api.value(QStringLiteral("url")).toString();
    apiRequest.requestMethod = api.value(QStringLiteral("requestMethod")).toString();
    apiRequest.body = api.value(QStringLiteral("body")).toString();
    apiRequest.headers = api.value(QStringLiteral("headers")).toObject();

    m_relay->request(apiRequest, [this](const QJsonObject &reply) { sendReply(reply); });
}
