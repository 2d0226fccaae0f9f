// The page's local store: the bridge method "setLocalStorage".
#pragma once

#include <QJsonObject>

// Writes gcode, hcode, token and env to the "localStorage" group and the snapshot; no reply.
void handleLocalStorage(const QJsonObject &request);
