/*
 * Switches the whole application between colour themes. Each named theme first installs a fresh
 * Fusion style with its standard palette. It then overwrites the listed palette roles from one
 * fixed table and replaces the application style sheet with one read from the resources.
 * applyTheme maps the theme number onto these steps. The Standard theme stops after the Fusion
 * step, so it sets no style sheet and leaves whatever sheet was loaded before in place. All
 * functions act on global application state and hold none of their own.
 */
#include "stylemanager.h"

#include "chromeresources.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// One palette setting. A table is applied from top to bottom, so a later entry for the same role
// and group replaces an earlier one.
struct RoleColour
{
    QPalette::ColorGroup group; // QPalette::All for every group
    QPalette::ColorRole role;
    QColor colour;
};

// Every group first, then the Disabled overrides, so the overrides win. White on the amber
// highlight of the grey themes cannot be read (1.8:1): their selected entries are black.
const QList<RoleColour> darkRoles = {
    {QPalette::All, QPalette::Window, QColor(53, 53, 53)},
    {QPalette::All, QPalette::WindowText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Base, QColor(42, 42, 42)},
    {QPalette::All, QPalette::AlternateBase, QColor(66, 66, 66)},
    {QPalette::All, QPalette::ToolTipBase, QColor(255, 255, 255)},
    {QPalette::All, QPalette::ToolTipText, QColor(53, 53, 53)},
    {QPalette::All, QPalette::Text, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Dark, QColor(35, 35, 35)},
    {QPalette::All, QPalette::Shadow, QColor(20, 20, 20)},
    {QPalette::All, QPalette::Button, QColor(53, 53, 53)},
    {QPalette::All, QPalette::ButtonText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::BrightText, QColor(255, 0, 0)},
    {QPalette::All, QPalette::Link, QColor(42, 130, 218)},
    {QPalette::All, QPalette::Highlight, QColor(243, 185, 23)},
    {QPalette::All, QPalette::HighlightedText, QColor(0, 0, 0)},
    {QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80)},
    {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
};

// The blue theme keeps white highlighted text, since its highlight is a deep blue rather than the
// amber of the dark and light tables.
const QList<RoleColour> blueRoles = {
    {QPalette::All, QPalette::Window, QColor(28, 60, 122)},
    {QPalette::All, QPalette::WindowText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Base, QColor(28, 60, 122)},
    {QPalette::All, QPalette::AlternateBase, QColor(50, 50, 70)},
    {QPalette::All, QPalette::ToolTipBase, QColor(50, 50, 70)},
    {QPalette::All, QPalette::ToolTipText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Text, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Dark, QColor(100, 100, 120)},
    {QPalette::All, QPalette::Shadow, QColor(20, 20, 20)},
    {QPalette::All, QPalette::Button, QColor(50, 50, 70)},
    {QPalette::All, QPalette::ButtonText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::BrightText, QColor(255, 0, 0)},
    {QPalette::All, QPalette::Link, QColor(42, 130, 218)},
    {QPalette::All, QPalette::Highlight, QColor(0, 102, 204)},
    {QPalette::All, QPalette::HighlightedText, QColor(255, 255, 255)},
    {QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128)},
    {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80)},
    {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
};

// Texts are white: dark text on the deep purple, or white on the light purple buttons, cannot be
// read (1.4:1 and 3.8:1).
const QList<RoleColour> purpleRoles = {
    {QPalette::All, QPalette::Window, QColor(102, 0, 102)},
    {QPalette::All, QPalette::WindowText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Base, QColor(102, 0, 102)},
    {QPalette::All, QPalette::AlternateBase, QColor(248, 248, 248)},
    {QPalette::All, QPalette::ToolTipBase, QColor(248, 248, 248)},
    {QPalette::All, QPalette::ToolTipText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Text, QColor(255, 255, 255)},
    {QPalette::All, QPalette::Dark, QColor(160, 160, 160)},
    {QPalette::All, QPalette::Shadow, QColor(50, 50, 50)},
    {QPalette::All, QPalette::Button, QColor(120, 40, 160)},
    {QPalette::All, QPalette::ButtonText, QColor(255, 255, 255)},
    {QPalette::All, QPalette::BrightText, QColor(255, 0, 0)},
    {QPalette::All, QPalette::Link, QColor(120, 50, 200)},
    {QPalette::All, QPalette::Highlight, QColor(150, 50, 200)},
    {QPalette::All, QPalette::HighlightedText, QColor(255, 255, 255)},
    {QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128)},
    {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80)},
    {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
};

// The light theme reuses the amber highlight of the dark table, and with it the black highlighted
// text.
const QList<RoleColour> lightRoles = {
    {QPalette::All, QPalette::Window, QColor(242, 242, 242)},
    {QPalette::All, QPalette::WindowText, QColor(26, 26, 26)},
    {QPalette::All, QPalette::Base, QColor(230, 230, 230)},
    {QPalette::All, QPalette::AlternateBase, QColor(248, 248, 248)},
    {QPalette::All, QPalette::ToolTipBase, QColor(248, 248, 248)},
    {QPalette::All, QPalette::ToolTipText, QColor(51, 51, 51)},
    {QPalette::All, QPalette::Text, QColor(0, 0, 0)},
    {QPalette::All, QPalette::Dark, QColor(202, 202, 202)},
    {QPalette::All, QPalette::Shadow, QColor(20, 20, 20)},
    {QPalette::All, QPalette::Button, QColor(230, 230, 230)},
    {QPalette::All, QPalette::ButtonText, QColor(0, 0, 0)},
    {QPalette::All, QPalette::BrightText, QColor(255, 0, 0)},
    {QPalette::All, QPalette::Link, QColor(42, 130, 218)},
    {QPalette::All, QPalette::Highlight, QColor(243, 185, 23)},
    {QPalette::All, QPalette::HighlightedText, QColor(0, 0, 0)},
    {QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128)},
    {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
    {QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80)},
    {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
};

// Creates a new Fusion style on every call and makes it the application style before taking its
// standard palette. As a result, no colour of the previous theme survives in the application
// palette.
void applyFusionStandardPalette()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
}

// Starts from Fusion's standard palette, so any role absent from roles shows Fusion's colour, not
// the previous theme's. For example, Light and Midlight appear in no table.
void applyPalette(const QList<RoleColour> &roles)
{
    applyFusionStandardPalette();
    QPalette palette = QApplication::palette();
    for (const RoleColour &entry : roles) {
        // QPalette::All goes through the group-less setColor, which sets the role in every group
        // at once. Disabled entries then override just that group, which is why they come last in
        // each table.
        if (entry.group == QPalette::All)
            palette.setColor(entry.role, entry.colour);
        else
            palette.setColor(entry.group, entry.role, entry.colour);
    }
    // The edited copy takes effect only here, for every widget of the application at once.
    QApplication::setPalette(palette);
}

// Replaces the application style sheet with the resource's text, read as UTF-8. A resource that
// will not open leaves the current sheet untouched.
void loadStyleSheet(const QString &resource)
{
    initChromeResources();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // readAll takes the whole file, so an empty but readable file clears the application style
    // sheet.
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace

// The numbers match the Theme values, so an int read from settings can be passed straight in.
bool StyleManager::applyTheme(int number)
{
    switch (number) {
    case Standard:
        applyFusionStandardPalette();
        break;
    case Dark:
        applyDarkTheme();
        break;
    case Blue:
        applyBlueTheme();
        break;
    case Purple:
        applyPurpleTheme();
        break;
    case Light:
        applyLightTheme();
        break;
    default:
        break;
    }
    return true;
}

// The palette is set before the sheet in each theme. The sheet applies to the whole application
// and can override palette colours for the widgets it styles.
void StyleManager::applyDarkTheme()
{
    applyPalette(darkRoles);
    loadDarkStyleSheet();
}

void StyleManager::applyBlueTheme()
{
    applyPalette(blueRoles);
    loadBlueStyleSheet();
}

void StyleManager::applyPurpleTheme()
{
    applyPalette(purpleRoles);
    loadPurpleStyleSheet();
}

void StyleManager::applyLightTheme()
{
    applyPalette(lightRoles);
    loadLightStyleSheet();
}

// Each of these four only names its resource. Opening, reading and keeping the old sheet on
// failure all happen in loadStyleSheet.
void StyleManager::loadDarkStyleSheet()
{
    loadStyleSheet(QStringLiteral(":/darkstyle/darkstyle.qss"));
}

void StyleManager::loadBlueStyleSheet()
{
    loadStyleSheet(QStringLiteral(":/bluestyle/bluestyle.qss"));
}

void StyleManager::loadPurpleStyleSheet()
{
    loadStyleSheet(QStringLiteral(":/purplestyle/purplestyle.qss"));
}

void StyleManager::loadLightStyleSheet()
{
    loadStyleSheet(QStringLiteral(":/lightstyle/lightstyle.qss"));
}
