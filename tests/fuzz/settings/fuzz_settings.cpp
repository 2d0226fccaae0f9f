// Any bytes as "localdata/setting.ini" through the settings snapshot, which then holds all nine
// keys; and a value written through the menus' writer reads back as written.
#include "fuzztarget.h"
#include "iniutf8codec.h"
#include "settingsfile.h"
#include "settingswriter.h"
#include "staticdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    // Static, so the folder is made once per process; if that fails, the check below fails every
    // run rather than each run failing somewhere further on.
    static const bool folder =
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/localdata"));
    FUZZ_CHECK(folder, QByteArray("no localdata folder"));
    const QByteArray input = Fuzz::bytes(data, size);

    // Truncating drops what an earlier, longer input left behind, so the snapshot reads exactly
    // these bytes.
    QFile file(settingsFilePath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size(),
               input);
    file.close();

    // Cleared before each snapshot so the key check sees only what this snapshot filled in, not
    // keys kept from an earlier input.
    StaticData::settingsMap.clear();
    StaticData snapshot;
    for (const char *key :
         {"verKey", "verName", "brandKey", "brandName", "skin", "gcode", "hcode", "token", "env"})
        FUZZ_CHECK(StaticData::settingsMap.contains(QLatin1String(key)), input);

    // The first 64 bytes as UTF-8 text; the read-back is compared with storableText(value), so any
    // change the writer makes to store it is expected.
    const QString value = QString::fromUtf8(input.left(64));
    updateSettingIni(QStringLiteral("style"), {{QStringLiteral("skin"), value}});
    StaticData::settingsMap.clear();
    StaticData reread;
    const QString read = StaticData::settingsMap.value(QStringLiteral("skin"));
    FUZZ_CHECK(read == storableText(value),
               (read.toUtf8().toHex() + '\n' + storableText(value).toUtf8().toHex()));
    return 0;
}
