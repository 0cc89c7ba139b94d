// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QProxyStyle>

// The program's look: Fusion, with four changes.
// - A window's background is the colour scheme's button face, and every
//   other colour is the scheme's too, so that text and background always
//   come from one scheme: a dark desktop gets a dark window with light text.
// - The menu bar's overflow button gets its icon only when the button is
//   first drawn. The menu bar makes that button at start although the menus
//   always fit the window, and reading its icon from Qt's resources makes
//   Qt load every image-format plug-in on the system, which is a good part
//   of the start-up.
// - Alt pressed and released alone gives the menu bar the keyboard, as on
//   Windows; F10 goes the same way.
// - The check boxes and radio marks of menu entries are drawn in the
//   colour of the entry's text, checked or not: Fusion draws an unchecked
//   one in a shade of the menu's own ground, which a dark scheme makes
//   invisible, and an unchecked radio entry not at all.
class TProgramStyle : public QProxyStyle
{
public:
    TProgramStyle();

    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};

// The program's faces. The windows are laid out in pixels, so their text is
// set in pixels too, whatever size the desktop's font has: 11 px for
// ordinary text, 13 px bold for the board's coordinates.
QFont ProgramFont(int pixelSize = 11, bool bold = false);

// The icon of the program's windows, at the sizes a title bar and a task
// switcher ask for; made once.
QIcon ProgramWindowIcon();
