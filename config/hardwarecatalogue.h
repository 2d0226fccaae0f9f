// The catalogue of identity-card readers in "localdata/hardwares.json" beside the executable.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct ReaderModel
{
    QString verKey;
    QString verName;
};

struct ReaderBrand
{
    QString brandKey;
    QString brandName;
    QList<ReaderModel> models;
};

QString hardwareCataloguePath();

// The whole file as UTF-8 text, or "None" when it is missing or cannot be read.
QString readCatalogueText(const QString &filePath);

// The brands in file order; nothing when the text is not JSON or has no "idcards" array.
std::optional<QList<ReaderBrand>> parseCatalogue(const QString &text);

// What choosing a model stores in the "idcard" group: brandKey, brandName, verKey, verName.
QMap<QString, QString> readerChoice(const ReaderBrand &brand, const ReaderModel &model);
