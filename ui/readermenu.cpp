/*
 * Turns the parsed reader catalogue into a two-level menu. Its checkable entries share one
 * exclusive action group and report their choice map through a callback.
 */
#include "readermenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QVariant>

QMenu *buildReaderMenu(const QList<ReaderBrand> &brands, QWidget *parent, const ReaderChosen &chosen,
                       const QMap<QString, QString> &current)
{
    // Registering a type under a name can be repeated, so calling this on every build is harmless.
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    // Submenus and entries belong to the main menu, which belongs to the parent.
    auto *mainMenu = new QMenu(parent);
    auto *oneReader = new QActionGroup(mainMenu);
    const QString brandKey = QStringLiteral("brandKey");
    const QString verKey = QStringLiteral("verKey");
    for (const ReaderBrand &brand : brands) {
        auto *brandMenu = new QMenu(brand.brandName, mainMenu);
        for (const ReaderModel &model : brand.models) {
            const QMap<QString, QString> choice = readerChoice(brand, model);
            auto *entry = new QAction(model.verName, brandMenu);
            entry->setData(QVariant::fromValue(choice));
            entry->setCheckable(true);
            entry->setActionGroup(oneReader);
            // An empty verKey in current checks nothing. With the default empty map no entry
            // starts checked, even one whose own keys are empty.
            entry->setChecked(!current.value(verKey).isEmpty() && choice.value(brandKey) == current.value(brandKey) &&
                              choice.value(verKey) == current.value(verKey));
            brandMenu->addAction(entry);
            // The lambda holds copies of chosen and choice. Using entry as the context ends the
            // connection when the entry is destroyed.
            QObject::connect(entry, &QAction::triggered, entry, [chosen, choice] { chosen(choice); });
        }
        mainMenu->addMenu(brandMenu);
    }
    return mainMenu;
}
