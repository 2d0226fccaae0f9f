// The writer of the "idcard" and "style" groups, used by the title bar's menus.
#pragma once

#include <QMap>
#include <QString>

// type "style" writes "skin"; type "idcard" writes brandKey, brandName, verKey and verName.
// Any other type writes nothing. A key missing from keyValue is written as empty text.
void updateSettingIni(const QString &type, const QMap<QString, QString> &keyValue);
