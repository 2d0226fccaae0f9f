// One HTTP request that the page asks the desktop to perform.
#pragma once

#include <QJsonObject>
#include <QString>

struct ApiRequest
{
    QString url;
    QString method;
    QString requestMethod; // "GET", "POST" or "PUT" in any letter case
    QString apiMethod;     // echoed in the reply; nothing fills it yet
    QJsonObject headers;   // header name -> value; values that are not text are sent empty
    QString body;
    QString channel; // the page's label, echoed in the reply
};
