/*
 * Checks that StyleManager's themes produce fixed palette colours and style sheets. The roleRows
 * table is expanded into one data row per theme and role, and each row applies its theme and reads
 * the application palette back. Other tests check four things: roles outside the table keep
 * Fusion's standard values, each theme installs its whole sheet resource, the blue and purple
 * sheets share their selectors and differ only in accent colours, and the grey sheets name images
 * that load. Because applyTheme changes the global palette and sheet, each test first sets the
 * state it starts from.
 */
#include "stylemanager.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// One row of expected colours: a label used in the data row's name, the palette group and role to
// read, and the colour each of the four themes must give that role.
struct RoleRow
{
    const char *name;
    // Only Disabled rows read a single group; any other value makes palettes() compare both the
    // Active and the Inactive group, so such a colour must be the same in both.
    QPalette::ColorGroup group; // QPalette::Active stands for every group
    QPalette::ColorRole role;
    // The colours are opaque RGB triples, and palettes_data pairs them with the themes in this
    // order: Dark, Blue, Purple, Light.
    QColor dark, blue, purple, light;
};

// The themes' palettes as a front desk sees them, role by role.
const QList<RoleRow> roleRows = {
    {"Window",
     QPalette::Active,
     QPalette::Window,
     {53, 53, 53},
     {28, 60, 122},
     {102, 0, 102},
     {242, 242, 242}},
    {"WindowText",
     QPalette::Active,
     QPalette::WindowText,
     {255, 255, 255},
     {255, 255, 255},
     {255, 255, 255},
     {26, 26, 26}},
    {"WindowText disabled",
     QPalette::Disabled,
     QPalette::WindowText,
     {127, 127, 127},
     {128, 128, 128},
     {128, 128, 128},
     {128, 128, 128}},
    {"Base", QPalette::Active, QPalette::Base, {42, 42, 42}, {28, 60, 122}, {102, 0, 102}, {230, 230, 230}},
    {"AlternateBase",
     QPalette::Active,
     QPalette::AlternateBase,
     {66, 66, 66},
     {50, 50, 70},
     {248, 248, 248},
     {248, 248, 248}},
    {"ToolTipBase",
     QPalette::Active,
     QPalette::ToolTipBase,
     {255, 255, 255},
     {50, 50, 70},
     {248, 248, 248},
     {248, 248, 248}},
    {"ToolTipText",
     QPalette::Active,
     QPalette::ToolTipText,
     {53, 53, 53},
     {255, 255, 255},
     {255, 255, 255},
     {51, 51, 51}},
    {"Text", QPalette::Active, QPalette::Text, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}},
    {"Text disabled",
     QPalette::Disabled,
     QPalette::Text,
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127}},
    {"Dark",
     QPalette::Active,
     QPalette::Dark,
     {35, 35, 35},
     {100, 100, 120},
     {160, 160, 160},
     {202, 202, 202}},
    {"Shadow", QPalette::Active, QPalette::Shadow, {20, 20, 20}, {20, 20, 20}, {50, 50, 50}, {20, 20, 20}},
    {"Button",
     QPalette::Active,
     QPalette::Button,
     {53, 53, 53},
     {50, 50, 70},
     {120, 40, 160},
     {230, 230, 230}},
    {"ButtonText",
     QPalette::Active,
     QPalette::ButtonText,
     {255, 255, 255},
     {255, 255, 255},
     {255, 255, 255},
     {0, 0, 0}},
    {"ButtonText disabled",
     QPalette::Disabled,
     QPalette::ButtonText,
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127}},
    {"BrightText",
     QPalette::Active,
     QPalette::BrightText,
     {255, 0, 0},
     {255, 0, 0},
     {255, 0, 0},
     {255, 0, 0}},
    {"Link",
     QPalette::Active,
     QPalette::Link,
     {42, 130, 218},
     {42, 130, 218},
     {120, 50, 200},
     {42, 130, 218}},
    {"Highlight",
     QPalette::Active,
     QPalette::Highlight,
     {243, 185, 23},
     {0, 102, 204},
     {150, 50, 200},
     {243, 185, 23}},
    {"Highlight disabled",
     QPalette::Disabled,
     QPalette::Highlight,
     {80, 80, 80},
     {80, 80, 80},
     {80, 80, 80},
     {80, 80, 80}},
    {"HighlightedText",
     QPalette::Active,
     QPalette::HighlightedText,
     {0, 0, 0},
     {255, 255, 255},
     {255, 255, 255},
     {0, 0, 0}},
    {"HighlightedText disabled",
     QPalette::Disabled,
     QPalette::HighlightedText,
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127},
     {127, 127, 127}},
};

// The selectors of the blue and purple sheets in file order; selectorsOf must return exactly this
// list, so adding, removing or reordering a rule in either sheet means changing it here.
const QStringList accentSheetSelectors = {"QToolTip",
                                          "QStatusBar",
                                          "QMenuBar",
                                          "QMenuBar::item",
                                          "QMenuBar::item:selected",
                                          "QMenuBar::item:pressed",
                                          "QMenu",
                                          "QMenu::item",
                                          "QMenu::item:disabled",
                                          "QMenu::item:selected",
                                          "QMenu::icon:checked",
                                          "QMenu::separator",
                                          "QToolBar::top",
                                          "QToolBar::bottom",
                                          "QToolBar::left",
                                          "QToolBar::right",
                                          "QTabBar::tab:selected",
                                          "QSlider::handle:horizontal:hover",
                                          "QSlider::sub-page:horizontal",
                                          "QListWidget::item:selected"};

// Reads a file, here always a resource path, as UTF-8; a file that cannot be opened gives an empty
// string, which the callers catch with isEmpty or by comparison.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lists the selector of each rule in a style sheet, in the order they appear.
QStringList selectorsOf(const QString &sheet)
{
    QStringList selectors;
    // With MultilineOption the caret matches at each line start, and the first character must be a
    // letter, so indented declarations and lines that begin with a comment or brace are skipped;
    // the lazy group stops before the spaces that precede "{". For example "QMenu::item:selected
    // {" yields "QMenu::item:selected", and for a selector split over two lines only the line
    // holding the brace is captured.
    QRegularExpressionMatchIterator it =
        QRegularExpression("^([A-Za-z][^{\\n]*?)\\s*\\{", QRegularExpression::MultilineOption)
            .globalMatch(sheet);
    while (it.hasNext())
        selectors << it.next().captured(1);
    return selectors;
}

} // namespace

class TestStyleManager : public QObject
{
    Q_OBJECT

private slots:
    // Turns the 20 table rows into 80 data rows, one per theme and role; group and role travel as
    // plain ints and are cast back in palettes().
    void palettes_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("expected");
        for (const RoleRow &row : roleRows) {
            // Pairs each theme number with that theme's colour from the row.
            const QList<QPair<int, QColor>> columns = {{StyleManager::Dark, row.dark},
                                                       {StyleManager::Blue, row.blue},
                                                       {StyleManager::Purple, row.purple},
                                                       {StyleManager::Light, row.light}};
            for (const auto &column : columns)
                QTest::addRow("theme %d %s", column.first, row.name)
                    << column.first << int(row.group) << int(row.role) << column.second;
        }
    }

    void palettes()
    {
        QFETCH(int, theme);
        QFETCH(int, group);
        QFETCH(int, role);
        QFETCH(QColor, expected);
        // Applying Standard first resets the palette to Fusion's standard one, so a colour left by
        // the previous row's theme cannot make a role pass that this theme did not set.
        StyleManager::applyTheme(StyleManager::Standard);
        QVERIFY(StyleManager::applyTheme(theme));

        const QPalette palette = QApplication::palette();
        const auto colorRole = QPalette::ColorRole(role);
        // For a role a theme sets in only one of Active and Inactive, the second comparison fails.
        if (group == QPalette::Disabled) {
            QCOMPARE(palette.color(QPalette::Disabled, colorRole), expected);
        } else {
            QCOMPARE(palette.color(QPalette::Active, colorRole), expected);
            QCOMPARE(palette.color(QPalette::Inactive, colorRole), expected);
        }
    }

    void rolesOutsideTheTableKeepFusionValues_data()
    {
        QTest::addColumn<int>("theme");
        // Covers every integer from Dark to Light inclusive.
        for (int theme = StyleManager::Dark; theme <= StyleManager::Light; ++theme)
            QTest::addRow("theme %d", theme) << theme;
    }

    void rolesOutsideTheTableKeepFusionValues()
    {
        QFETCH(int, theme);
        StyleManager::applyTheme(theme);
        // A fresh Fusion style supplies the reference palette; QStyleFactory::create leaves
        // ownership with the caller, so the unique_ptr deletes the style once standardPalette has
        // been read.
        const QPalette fusion = std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette();
        // None of these four roles appears in roleRows, and color(role) reads the current group,
        // which is Active by default.
        for (QPalette::ColorRole role :
             {QPalette::Mid, QPalette::Light, QPalette::Midlight, QPalette::LinkVisited})
            QCOMPARE(QApplication::palette().color(role), fusion.color(role));
    }

    void themeSheetsAreLoadedWhole_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("resource");
        QTest::newRow("dark") << int(StyleManager::Dark) << ":/darkstyle/darkstyle.qss";
        QTest::newRow("blue") << int(StyleManager::Blue) << ":/bluestyle/bluestyle.qss";
        QTest::newRow("purple") << int(StyleManager::Purple) << ":/purplestyle/purplestyle.qss";
        QTest::newRow("light") << int(StyleManager::Light) << ":/lightstyle/lightstyle.qss";
    }

    void themeSheetsAreLoadedWhole()
    {
        QFETCH(int, theme);
        QFETCH(QString, resource);
        // Together with the non-empty check below, clearing the sheet first means that an
        // applyTheme that sets no sheet cannot pass by matching one left behind by an earlier
        // test.
        qApp->setStyleSheet(QString());
        StyleManager::applyTheme(theme);
        QVERIFY(!resourceText(resource).isEmpty());
        // The sheet must equal the file's text exactly, with nothing added or changed.
        QCOMPARE(qApp->styleSheet(), resourceText(resource));
    }

    void blueAndPurpleSheetsDifferOnlyInTheirAccent()
    {
        const QString blue = resourceText(":/bluestyle/bluestyle.qss");
        const QString purple = resourceText(":/purplestyle/purplestyle.qss");
        // Equal selector lists mean that both sheets have the same rules in the same order, so
        // what remains to check is the declarations.
        QCOMPARE(selectorsOf(blue), accentSheetSelectors);
        QCOMPARE(selectorsOf(purple), accentSheetSelectors);

        // These three checks pin the values the rewrite below depends on, so the final comparison
        // cannot pass just because both sheets lack them.
        QVERIFY(blue.contains("border-bottom: 2px solid rgba(25, 25, 25, 75);"));
        QVERIFY(purple.contains("border-bottom: 2px solid rgba(75, 0, 130, 75);"));
        QVERIFY(blue.contains("QSlider::sub-page:horizontal {\n    background: rgba(0, 51, 102, 255);"));

        // Turns the purple sheet into the blue one. First the QMenuBar rule's bottom border, which
        // in blue is grey rgba(25, 25, 25, 75) rather than an accent, is restored. Then every
        // remaining purple accent triple becomes the blue one, so "rgba(75, 0, 130, 255)" becomes
        // "rgba(0, 51, 102, 255)". The first replace must run first, or the second would already
        // have rewritten that border's triple. Any other difference fails the comparison.
        QString purpleAsBlue = purple;
        purpleAsBlue
            .replace("rgba(75, 0, 130, 75);\n}\n\nQMenuBar::item {",
                     "rgba(25, 25, 25, 75);\n}\n\nQMenuBar::item {")
            .replace("75, 0, 130", "0, 51, 102");
        QCOMPARE(purpleAsBlue, blue);
    }

    void greySheetsFindTheirImages_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::newRow("dark") << ":/darkstyle/darkstyle.qss";
        QTest::newRow("light") << ":/lightstyle/lightstyle.qss";
    }

    void greySheetsFindTheirImages()
    {
        QFETCH(QString, resource);
        const QString sheet = resourceText(resource);
        // Captures only url(...) arguments that begin with ":/", that is resource paths; other
        // URLs are neither collected nor loaded.
        QRegularExpressionMatchIterator it = QRegularExpression("url\\((:/[^)]+)\\)").globalMatch(sheet);
        QStringList images;
        while (it.hasNext())
            images << it.next().captured(1);
        // Both grey sheets, the light one included, must refer to these images under the dark
        // style's resource directory.
        for (const char *needed : {":/darkstyle/checkbox_checked.png", ":/darkstyle/radio_unchecked.png",
                                   ":/darkstyle/branch_open.png", ":/darkstyle/vline.png",
                                   ":/darkstyle/close.png", ":/darkstyle/undock.png"})
            QVERIFY2(images.contains(QString(needed)), needed);
        // Every referenced image must load; QImage is null when the resource is missing or cannot
        // be decoded.
        for (const QString &image : images)
            QVERIFY2(!QImage(image).isNull(), qPrintable(image));
    }

    // The numbers 7 and -1 name no theme: applyTheme still returns true, and the palette and sheet
    // stay exactly as Purple left them.
    void unknownNumberChangesNothing()
    {
        StyleManager::applyTheme(StyleManager::Purple);
        const QPalette before = QApplication::palette();
        const QString sheetBefore = qApp->styleSheet();
        QVERIFY(StyleManager::applyTheme(7));
        QVERIFY(StyleManager::applyTheme(-1));
        QCOMPARE(QApplication::palette(), before);
        QCOMPARE(qApp->styleSheet(), sheetBefore);
    }

    // Standard resets the palette to Fusion's standard palette but leaves the previous theme's
    // sheet in place, so after Blue the blue sheet is still installed.
    void standardThemeKeepsTheSheet()
    {
        StyleManager::applyTheme(StyleManager::Blue);
        const QString blueSheet = qApp->styleSheet();
        QVERIFY(StyleManager::applyTheme(StyleManager::Standard));
        QCOMPARE(QApplication::palette(), std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette());
        QCOMPARE(qApp->styleSheet(), blueSheet);
    }
};

QTEST_MAIN(TestStyleManager)
#include "tst_stylemanager.moc"
