// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QTextBrowser>
#include <QWidget>

// The handbook, "Помощь → Руководство" (F1): the program explained in
// Russian, chapter by chapter with the program's own pictures, in a window
// of its own beside the main one. It is made the first time it is opened
// and hidden when closed; opening it again brings it forward. Neither class
// has a meta-object of its own: the windows' meta-objects are compiled
// together, and the handbook's files are linked only where the windows are
// made (see handbookfiles.h), not into the maker of its pictures.
class THandbook : public QWidget
{
public:
    THandbook();

    QTextBrowser* HandbookText = nullptr;
};

// The handbook's pictures have this many pixels to a unit of the page.
inline constexpr int kHandbookPictureRatio = 2;

// A picture of the handbook as a screen of `ratio` device pixels to a unit
// shows it: at the page's size, with that many pixels to a unit.
QImage HandbookPictureAt(const QImage& drawn, qreal ratio);

// Shows the handbook's linked files (handbookfiles.h) by their names.
class THandbookBrowser : public QTextBrowser
{
public:
    explicit THandbookBrowser(QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;
};
