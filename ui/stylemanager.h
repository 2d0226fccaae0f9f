// The colour themes: the Fusion style, a fixed palette and a style sheet from the resources.
#pragma once

#include <QObject>

class StyleManager : public QObject
{
    Q_OBJECT
public:
    enum Theme { Standard = 0, Dark = 1, Blue = 2, Purple = 3, Light = 4 };

    // Applies theme 0 to 4; any other number leaves everything as it is. Always true.
    static bool applyTheme(int number);

    static void applyDarkTheme();
    static void applyBlueTheme();
    static void applyPurpleTheme();
    static void applyLightTheme();

    // Each keeps the current application style sheet when its resource cannot be opened.
    static void loadDarkStyleSheet();
    static void loadBlueStyleSheet();
    static void loadPurpleStyleSheet();
    static void loadLightStyleSheet();

    StyleManager() = delete;
};
