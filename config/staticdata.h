// The in-memory snapshot of the settings file, keyed by bare key name.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class StaticData : public QObject
{
    Q_OBJECT
public:
    // Reloads the nine keys of the settings file into settingsMap; entries of other keys stay.
    explicit StaticData(QObject *parent = nullptr);

    // Touched only from the GUI thread; readers rely on all nine file keys being present.
    static QMap<QString, QString> settingsMap;
};
