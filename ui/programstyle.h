#pragma once

#include <QProxyStyle>

// The program's look: Fusion, as it is, except that the menu bar's overflow
// button gets its icon only when the button is first drawn. The menu bar
// makes that button at start although the menus always fit the window, and
// reading its icon from Qt's resources makes Qt load every image-format
// plug-in on the system, which is a good part of the start-up.
class TProgramStyle : public QProxyStyle
{
public:
    TProgramStyle();

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
