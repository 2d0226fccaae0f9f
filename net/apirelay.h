// Performs one HTTP request for the page and turns the answer into the page's reply.
#pragma once

#include "apirequest.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

class ApiRelay
{
public:
    ApiRelay();
    ~ApiRelay();

    // Waits for the answer in a nested event loop, so the window keeps painting and further
    // page messages are dispatched meanwhile.
    QJsonObject request(const ApiRequest &req);

private:
    std::unique_ptr<QNetworkAccessManager> manager;
};
