// The process-wide table from request method to handler, built on the first message.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

class Hostara;

// Handlers take the host window per call rather than capturing it, so the table stays valid
// for every host window of the process, not only the first.
using MethodHandler = std::function<void(Hostara &, const QJsonObject &)>;
using MethodTable = QHash<QString, MethodHandler>;

const MethodTable &methodTable();
