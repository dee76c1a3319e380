#pragma once
// The windows' lengths on the screen they open on. The designs were drawn at 96 dpi for an 11-pixel font; a window
// sized by them is kept within a small screen's room (a 1024x768 screen at 150 % leaves 683x512), and a length
// inside it follows the font the clerk's desktop gives. Header only: every window library has Qt Widgets.
//
//   resize(qv::dentroDeLaPantalla(this, QSize(738, 492)));
//   Edit2->setMinimumWidth(qv::aLaLetra(Edit2, 220));

#include <QScreen>
#include <QSize>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace qv {

// The designed size, no larger than the available room of the window's screen less its frame and title bar.
inline QSize dentroDeLaPantalla(const QWidget* window, QSize disenado)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return disenado;
    // Not known before the window is shown: a title bar and a border of a few pixels each side, as desktops draw.
    const int borde = 4;
    const int titulo = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return disenado.boundedTo(screen->availableGeometry().size() - QSize(2 * borde, titulo + 2 * borde));
}

// A designed length scaled by the widget's line height over the 11-pixel font's (13 pixels); never below it.
inline int aLaLetra(const QWidget* widget, int disenado)
{
    constexpr int kAltoDeDiseno = 13;
    return std::max(disenado, disenado * widget->fontMetrics().height() / kAltoDeDiseno);
}

} // namespace qv
