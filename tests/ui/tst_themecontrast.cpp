// Every text of a box, a menu or a dialog has to be readable in every theme: the contrast between
// the text and its background, as the widgets are really drawn, reaches 4.5:1.
#include "stylemanager.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Linearises one 0–255 sRGB component as in the WCAG relative-luminance formula, so 0 gives 0 and
// 255 gives 1.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The ratio of the lighter luminance to the darker one, each plus 0.05; it ranges from 1 for equal
// colours to 21 for black on white (1.05 / 0.05), and the order of the arguments does not matter.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A ratio of 1 means the area held no colour differing from its background.
struct Reading
{
    QColor text;
    QColor background;
    double ratio = 0;
};

// The background is the commonest colour of the area, the text the colour farthest from it.
// Glyphs are drawn large and bold, so that their strokes have pixels of the full text colour.
Reading readText(const QImage &image, const QRect &area)
{
    // QRect's right and bottom are inclusive, hence the <= bounds.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    // When two colours tie for most pixels, the winner is whichever QHash visits first, and that
    // order is not defined.
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    // Starting the text at the background colour with ratio 1 means a single-colour area reports
    // 1:1 and fails the threshold instead of passing.
    Reading reading{QColor(commonest), QColor(commonest), 1.0};
    // The text is the colour with the highest contrast against the background, not the one nearest
    // in RGB; antialiased edge pixels fall between the two, so the solid stroke colour wins.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor(it.key()), reading.background);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.text = QColor(it.key());
        }
    }
    return reading;
}

QFont largeBold()
{
    QFont font = QApplication::font();
    font.setPixelSize(28);
    font.setBold(true);
    return font;
}

// The picture of a widget and the area of it that holds the text.
using Sample = std::function<std::pair<QImage, QRect>()>;

// adjustSize lays the top widget out so that the part has its final geometry before the grab. The
// part's origin is then mapped into the top widget's coordinates, and inset trims each side to
// keep frames out of the sample; for example an inset of 4 turns an 80x30 button into a 72x22
// area.
std::pair<QImage, QRect> inside(QWidget *top, QWidget *part, int inset)
{
    top->adjustSize();
    const QImage image = top->grab().toImage();
    const QRect area(part->mapTo(top, QPoint(0, 0)), part->size());
    return {image, area.adjusted(inset, inset, -inset, -inset)};
}

std::pair<QImage, QRect> messageBoxText()
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("HHHH"));
    // The text label is looked up by the object name QMessageBox gives it, and only its font is
    // enlarged.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    label->setFont(largeBold());
    return inside(&box, label, 0);
}

std::pair<QImage, QRect> messageBoxButton()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("text"));
    QAbstractButton *ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("HHHH"));
    ok->setFont(largeBold());
    return inside(&box, ok, 4);
}

std::pair<QImage, QRect> menuEntry(bool selected)
{
    QMenu menu;
    menu.setFont(largeBold());
    QAction *entry = menu.addAction(QStringLiteral("HHHH"));
    menu.addAction(QStringLiteral("HHHH"));
    // Popping the menu up lays out its entries so actionGeometry is valid; for the selected case
    // setActiveAction draws the first entry highlighted, and the grab happens before hide.
    menu.popup(QPoint(0, 0));
    if (selected)
        menu.setActiveAction(entry);
    const QImage image = menu.grab().toImage();
    const QRect area = menu.actionGeometry(entry).adjusted(2, 2, -2, -2);
    menu.hide();
    return {image, area};
}

// The dialog owns the layout, and the layout reparents both parts to the dialog, so everything is
// destroyed when the function returns, after the grab.
std::pair<QImage, QRect> dialogPart(bool edit)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("HHHH"));
    auto *line = new QLineEdit(QStringLiteral("HHHH"));
    for (QWidget *part : {static_cast<QWidget *>(label), static_cast<QWidget *>(line)}) {
        part->setFont(largeBold());
        layout->addWidget(part);
    }
    return edit ? inside(&dialog, line, 4) : inside(&dialog, label, 0);
}

} // namespace

Q_DECLARE_METATYPE(Sample)

class TestThemeContrast : public QObject
{
    Q_OBJECT
private slots:
    // Crosses 4 themes with 6 parts for 24 rows. Sample is registered with Q_DECLARE_METATYPE so
    // it can travel in a column, and it defers building the widgets until the test function has
    // applied the theme.
    void textsAreReadableInEveryTheme_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<Sample>("sample");
        const QList<std::pair<const char *, int>> themes = {
            {"dark", StyleManager::Dark},
            {"blue", StyleManager::Blue},
            {"purple", StyleManager::Purple},
            {"light", StyleManager::Light}};
        const QList<std::pair<const char *, Sample>> parts = {
            {"message box text", messageBoxText},
            {"message box button", messageBoxButton},
            {"menu entry", [] { return menuEntry(false); }},
            {"selected menu entry", [] { return menuEntry(true); }},
            {"dialog label", [] { return dialogPart(false); }},
            {"dialog line edit", [] { return dialogPart(true); }}};
        for (const auto &[themeName, theme] : themes) {
            for (const auto &[partName, sample] : parts)
                QTest::addRow("%s, %s", themeName, partName) << theme << sample;
        }
    }

    void textsAreReadableInEveryTheme()
    {
        QFETCH(int, theme);
        QFETCH(Sample, sample);
        // The theme goes in before sample() runs, so the widgets are created and drawn under its
        // palette and sheet.
        StyleManager::applyTheme(theme);

        const auto [image, area] = sample();
        const Reading reading = readText(image, area);
        // On failure the message names both colours and the ratio to two decimals.
        QVERIFY2(reading.ratio >= 4.5, qPrintable(QString("%1 on %2: %3:1")
                                                      .arg(reading.text.name(), reading.background.name())
                                                      .arg(reading.ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestThemeContrast)
#include "tst_themecontrast.moc"
