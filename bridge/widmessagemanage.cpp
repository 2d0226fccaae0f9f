/*
 * Relays each notice through one process-wide hub that re-emits it to its listeners.
 */
#include "widmessagemanage.h"

WidMessageManage *WidMessageManage::instance()
{
    static WidMessageManage hub;
    return &hub;
}

void WidMessageManage::sendMessage(int MessageTypes, QVariant data)
{
    emit messageReceived(MessageTypes, data);
}
