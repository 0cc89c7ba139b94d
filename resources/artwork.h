// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QList>

class QPainter;

// A list of images of one size (66 x 66 logical pixels here), drawn with
// their transparency, as the board and the tower view compose them. Each
// list is drawn at the screen's pixel ratio (`ratio`), so that it stays as
// sharp on a 200 % screen as at 100 %.
class TImageList
{
public:
    TImageList() = default;
    explicit TImageList(QList<QImage> images);

    qsizetype count() const { return m_images.size(); }
    const QImage& image(int index) const { return m_images.at(index); }
    // Draws image `index` with its top-left corner at (x, y).
    void draw(QPainter& painter, int x, int y, int index) const;

private:
    QList<QImage> m_images;
};

inline constexpr int kImageSize = 66;

// Square backgrounds: white, light grey, red, green (indices 0..3).
TImageList makeSquareList(qreal ratio = 1);

// The pieces, the tower-view strips and the program icon, drawn from plain
// shapes (artwork.cpp).
// Board pieces: seven glyphs on a disc (0..6) and the tower frame (7).
// White: white disc, black rim and glyph. Black: black disc, white glyph.
TImageList drawPieceList(bool black, qreal ratio = 1);
// Tower-view strips 0..15, one per piece code (code, or code - 20 for Black).
TImageList drawStripList(bool black, qreal ratio = 1);
// The program icon: a black disc with a white cross, saltire and diamond on
// a transparent ground, antialiased and sharp at any size.
QImage drawProgramIcon(int size, qreal ratio = 1);

// The same as the program shows them (embeddedartwork.cpp): at a pixel
// ratio of 1, and for the icon at 16 and 64 pixels, the pixels drawn when
// the program was built, which the program carries; otherwise drawn now.
TImageList makePieceList(bool black, qreal ratio = 1);
TImageList makeStripList(bool black, qreal ratio = 1);
QImage makeProgramIcon(int size, qreal ratio = 1);

// What the program carries, in the order it is stored: White's pieces,
// Black's pieces, White's strips, Black's strips, the icon at 16 and at 64
// pixels, all at a pixel ratio of 1.
inline constexpr int kPieceImages = 8;
inline constexpr int kStripImages = 16;
inline constexpr int kEmbeddedIconSizes[] = {16, 64};
QList<QImage> drawEmbeddedArtwork();
