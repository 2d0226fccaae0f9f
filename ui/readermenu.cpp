#include "readermenu.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

QMenu *buildReaderMenu(const QList<ReaderBrand> &brands, QWidget *parent, const ReaderChosen &chosen)
{
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    // Submenus and entries belong to the main menu, which belongs to the parent.
    auto *mainMenu = new QMenu(parent);
    for (const ReaderBrand &brand : brands) {
        auto *brandMenu = new QMenu(brand.brandName, mainMenu);
        for (const ReaderModel &model : brand.models) {
            const QMap<QString, QString> choice = readerChoice(brand, model);
            auto *entry = new QAction(model.verName, brandMenu);
            entry->setData(QVariant::fromValue(choice));
            brandMenu->addAction(entry);
            QObject::connect(entry, &QAction::triggered, entry, [chosen, choice] { chosen(choice); });
        }
        mainMenu->addMenu(brandMenu);
    }
    return mainMenu;
}
