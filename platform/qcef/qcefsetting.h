// Per-view browser settings; the program uses the defaults.
#pragma once

#include <QColor>

class QCefSetting
{
public:
    // An invalid colour keeps the runtime's configured background.
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

private:
    QColor m_backgroundColor;
};
