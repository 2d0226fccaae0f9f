// The hardware catalogue's text into brands and models, and those into the reader menu: one
// submenu per brand, one entry per model, each entry choosing exactly its own reader.
#include "fuzztarget.h"
#include "readermenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The menu is never drawn; unlike offscreen, the minimal platform leaves no screen behind at exit
    // for the leak checker to report.
    qputenv("QT_QPA_PLATFORM", "minimal");
    Fuzz::ensureApplication<QApplication>();
    const QByteArray input = Fuzz::bytes(data, size);

    const auto brands = parseCatalogue(QString::fromUtf8(input));
    if (!brands)
        return 0;

    QMap<QString, QString> chosen;
    const std::unique_ptr<QMenu> menu(buildReaderMenu(
        *brands, nullptr, [&chosen](const QMap<QString, QString> &choice) { chosen = choice; }));
    const QList<QAction *> brandEntries = menu->actions();
    FUZZ_CHECK(brandEntries.size() == brands->size(), input);
    for (int b = 0; b < brands->size(); ++b) {
        const ReaderBrand &brand = brands->at(b);
        QMenu *brandMenu = brandEntries[b]->menu();
        FUZZ_CHECK(brandMenu && brandMenu->title() == brand.brandName, input);
        const QList<QAction *> modelEntries = brandMenu->actions();
        FUZZ_CHECK(modelEntries.size() == brand.models.size(), input);
        for (int m = 0; m < modelEntries.size(); ++m) {
            modelEntries[m]->trigger();
            FUZZ_CHECK(chosen == readerChoice(brand, brand.models[m]), input);
        }
    }
    return 0;
}
