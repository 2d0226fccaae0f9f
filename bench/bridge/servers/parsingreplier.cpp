#include "parsingreplier.h"

#include "bridgereply.h"

#include <QJsonDocument>
#include <QJsonObject>

void ParsingReplier::receiveMessage(const QString &msg)
{
    // The same reply the program gives an unknown method, so both send frames of equal size.
    const QJsonObject request = QJsonDocument::fromJson(msg.toUtf8()).object();
    emit sendMessage(replyText(unsupportedMethodReply(request.value(QStringLiteral("method")).toString())));
}
