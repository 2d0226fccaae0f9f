/*
 * Locates, reads and parses the reader catalogue. readCatalogueText returns the raw file text, and
 * parseCatalogue turns that text into brands with their models. readerChoice flattens one chosen
 * brand and model into the four keys the settings writer stores.
 */
#include "hardwarecatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString hardwareCataloguePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/localdata/hardwares.json");
}

QString readCatalogueText(const QString &filePath)
{
    QFile file(filePath);
    // "None" is not JSON, so passing it on to parseCatalogue yields nullopt like any other
    // unreadable file.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("None");
    return QString::fromUtf8(file.readAll());
}

std::optional<QList<ReaderBrand>> parseCatalogue(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A document whose top level is an array gives an empty object here, and so no "idcards" array
    // and nullopt.
    const QJsonValue idcards = document.object().value(QStringLiteral("idcards"));
    if (!idcards.isArray())
        return std::nullopt;

    QList<ReaderBrand> brands;
    for (const QJsonValue &brandValue : idcards.toArray()) {
        // Entries that are not objects or lack a key are kept with empty text rather than
        // rejected. A missing "version" gives a brand with no models.
        const QJsonObject brandObject = brandValue.toObject();
        ReaderBrand brand{brandObject.value(QStringLiteral("brandKey")).toString(),
                          brandObject.value(QStringLiteral("brandName")).toString(),
                          {}};
        for (const QJsonValue &modelValue : brandObject.value(QStringLiteral("version")).toArray()) {
            const QJsonObject modelObject = modelValue.toObject();
            brand.models.append({modelObject.value(QStringLiteral("verKey")).toString(),
                                 modelObject.value(QStringLiteral("verName")).toString()});
        }
        brands.append(brand);
    }
    return brands;
}

QMap<QString, QString> readerChoice(const ReaderBrand &brand, const ReaderModel &model)
{
    return {{QStringLiteral("brandKey"), brand.brandKey},
            {QStringLiteral("brandName"), brand.brandName},
            {QStringLiteral("verKey"), model.verKey},
            {QStringLiteral("verName"), model.verName}};
}
