// A second process for the settings tests. "dump" prints the snapshot as JSON after a reload;
// "hammer" rewrites the idcard group with two alternating versions until it is killed.
#include "settingswriter.h"
#include "staticdata.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "dump") {
        StaticData reload;
        QJsonObject snapshot;
        for (auto it = StaticData::settingsMap.cbegin(); it != StaticData::settingsMap.cend(); ++it)
            snapshot.insert(it.key(), it.value());
        QTextStream(stdout) << QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
        return 0;
    }
    if (args.value(1) == "hammer") {
        for (int round = 0;; ++round) {
            const QString filler = QString(100000, QChar('a' + round % 2));
            updateSettingIni(
                "idcard",
                {{"brandKey", filler}, {"brandName", filler}, {"verKey", filler}, {"verName", filler}});
        }
    }
    return 2;
}
