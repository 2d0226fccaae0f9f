#include "driverfactory.h"

#include <QtTest>

namespace {

// The models the program offers; add a key here when its driver lands.
const QStringList lockModels{
    "pld-v2025-prousb-20211115",
    "tas-rf50-v5.1",
    "ygs-rf50-v4.82",
    "lingbao-v4.2d",
    "hx-e521",
    "pld-proRFL-V10-57",
    "ylw-lock0918GaoJiV12",
    "adel-v7.1",
    "tt-e3",
};
const QStringList idCardModels{
    "F200",
    "jinglun_idr210",
    "cvr100",
};

template <typename Factory> QStringList sortedKeys()
{
    QStringList keys = Factory::instance()->keys();
    keys.sort();
    return keys;
}

QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

// Every model must reach its driver in the linked program: a driver whose registrar the linker
// dropped would answer "Unsupported lock version" on every desk.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyModelIsRegistered()
    {
        QCOMPARE(sortedKeys<LockFactory>(), sorted(lockModels));
        QCOMPARE(sortedKeys<IdCardFactory>(), sorted(idCardModels));
    }

    void everyKeyAnswersADriver()
    {
        for (const QString &key : lockModels)
            QVERIFY2(LockFactory::instance()->create(key), qPrintable(key));
        for (const QString &key : idCardModels)
            QVERIFY2(IdCardFactory::instance()->create(key), qPrintable(key));
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
