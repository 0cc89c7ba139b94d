// SPDX-License-Identifier: GPL-3.0-or-later

#include "resources/artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The artwork is drawn from plain shapes: when the program is built, and at
// start on a screen that is not at 100 %. Board glyphs are about 32 pixels
// across on a 58-pixel disc; the tower-view strips carry the same glyphs at
// 14 pixels.

namespace
{

enum class Glyph { V, Cross, CrossBars, ArrowSaltire, Asterisk, Wheel, StarDiamond, SmallWheel };

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
constexpr qreal kStroke = 2.0;
constexpr qreal kDiag = 0.70710678118654752;

// An image of 66 x 66 logical pixels at the screen's pixel ratio: painted in
// logical coordinates, it holds every device pixel of the screen.
QImage blankImage(qreal ratio)
{
    const int side = qRound(kImageSize * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void line(QPainter& p, QPointF a, QPointF b)
{
    p.drawLine(a, b);
}

// The rays of an upright cross, and of a saltire of the same length.
void cross(QPainter& p, QPointF c, qreal r)
{
    line(p, {c.x() - r, c.y()}, {c.x() + r, c.y()});
    line(p, {c.x(), c.y() - r}, {c.x(), c.y() + r});
}

void saltire(QPainter& p, QPointF c, qreal d)
{
    line(p, {c.x() - d, c.y() - d}, {c.x() + d, c.y() + d});
    line(p, {c.x() - d, c.y() + d}, {c.x() + d, c.y() - d});
}

// Draws a glyph of half-extent r centred on c in the given colour.
void paintGlyph(QPainter& p, Glyph glyph, QPointF c, qreal r, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, kStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::V: {
        const QPointF pts[3] = {{c.x() - r * 0.8, c.y() - r * 0.8}, {c.x(), c.y() + r * 0.85},
            {c.x() + r * 0.8, c.y() - r * 0.8}};
        p.drawPolyline(pts, 3);
        break;
    }
    case Glyph::Cross:
        cross(p, c, r);
        break;
    case Glyph::CrossBars: {
        cross(p, c, r);
        const qreal b = r * 0.35;
        line(p, {c.x() - r, c.y() - b}, {c.x() - r, c.y() + b});
        line(p, {c.x() + r, c.y() - b}, {c.x() + r, c.y() + b});
        line(p, {c.x() - b, c.y() - r}, {c.x() + b, c.y() - r});
        line(p, {c.x() - b, c.y() + r}, {c.x() + b, c.y() + r});
        break;
    }
    case Glyph::ArrowSaltire: {
        const bool small = r < 10;
        const qreal d = r * (small ? 0.62 : 0.72);
        // The upper-right arm stops where its arrowhead begins; at strip size
        // the head is larger, or the stroke swallows it.
        const qreal a = r * (small ? 0.9 : 0.5); // arrowhead length
        line(p, {c.x() - d, c.y() + d}, {c.x() + d - a * kDiag * 0.5, c.y() - d + a * kDiag * 0.5});
        line(p, {c.x() - d, c.y() - d}, {c.x() + d, c.y() + d});
        const QPointF tip(c.x() + d + a * kDiag * 0.35, c.y() - d - a * kDiag * 0.35);
        const QPointF base(tip.x() - a * kDiag, tip.y() + a * kDiag);
        const qreal w = a * 0.45;
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(base.x() - w * kDiag, base.y() - w * kDiag);
        head.lineTo(base.x() + w * kDiag, base.y() + w * kDiag);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
        break;
    }
    case Glyph::Asterisk:
        cross(p, c, r);
        saltire(p, c, r * kDiag);
        break;
    case Glyph::Wheel:
        cross(p, c, r);
        saltire(p, c, r * kDiag);
        p.drawEllipse(c, r * 0.55, r * 0.55);
        break;
    case Glyph::SmallWheel:
        // At strip size the wheel reads as a small ring crossed by a saltire.
        saltire(p, c, r * 0.8);
        p.drawEllipse(c, r * 0.8, r * 0.8);
        break;
    case Glyph::StarDiamond: {
        if (r < 10) {
            // At strip size the rays would fill the diamond: the diamond
            // with its upright and level arms is what stays readable.
            const QPointF small[4]
                = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
            p.drawPolygon(small, 4);
            cross(p, c, r);
            break;
        }
        cross(p, c, r);
        saltire(p, c, r * kDiag);
        const qreal k = r * 0.85;
        const QPointF diamond[4]
            = {{c.x(), c.y() - k}, {c.x() + k, c.y()}, {c.x(), c.y() + k}, {c.x() - k, c.y()}};
        p.drawPolygon(diamond, 4);
        break;
    }
    }
    p.restore();
}

// The glyph of a piece or promoted warrior of type 1..5; volkhv picks the
// wheel over the star in a diamond for type 5.
Glyph typeGlyph(int type, bool volkhv)
{
    switch (type) {
    case 1:
        return Glyph::Cross;
    case 2:
        return Glyph::CrossBars;
    case 3:
        return Glyph::ArrowSaltire;
    case 4:
        return Glyph::Asterisk;
    default:
        return volkhv ? Glyph::Wheel : Glyph::StarDiamond;
    }
}

// One corner bracket of the tower frame at the top-left corner; the other
// three are its mirror images.
void frameCorner(QPainter& p)
{
    const int c = 4; // the corner pixel
    const int arm = 21; // pixels along each edge
    p.fillRect(c, c, arm - 4, 2, kBlack);
    p.fillRect(c + arm - 4, c, 4, 1, kBlack);
    p.fillRect(c, c, 2, arm - 4, kBlack);
    p.fillRect(c, c + arm - 4, 1, 4, kBlack);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kBlack, kStroke, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c + 1, c + 1), QPointF(c + 1 + 8 * kDiag, c + 1 + 8 * kDiag));
    p.restore();
}

QImage towerFrame(qreal ratio)
{
    QImage image = blankImage(ratio);
    QPainter p(&image);
    for (int corner = 0; corner < 4; ++corner) {
        p.save();
        if (corner & 1) {
            p.translate(kImageSize, 0);
            p.scale(-1, 1);
        }
        if (corner & 2) {
            p.translate(0, kImageSize);
            p.scale(1, -1);
        }
        frameCorner(p);
        p.restore();
    }
    return image;
}

// The bare disc of a piece. Every piece of a colour stands on the same disc,
// and an antialiased disc costs far more to draw than its glyph, so it is
// drawn once and each piece's glyph goes onto a copy of it.
QImage discImage(bool black, qreal ratio)
{
    QImage image = blankImage(ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (black) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlack);
        p.drawEllipse(QRectF(4, 4, 58, 58));
    } else {
        p.setPen(QPen(kBlack, kStroke));
        p.setBrush(kWhite);
        p.drawEllipse(QRectF(5, 5, 56, 56));
    }
    return image;
}

QImage pieceImage(const QImage& disc, bool black, Glyph glyph)
{
    QImage image = disc.copy();
    QPainter p(&image);
    paintGlyph(p, glyph, QPointF(33, 33), 16, black ? kWhite : kBlack);
    return image;
}

QImage stripImage(bool black, int index, qreal ratio)
{
    QImage image = blankImage(ratio);
    if (index == 0)
        return image;
    QPainter p(&image);
    p.fillRect(0, 0, kImageSize, 20, kWhite);
    if (black) {
        p.fillRect(4, 0, 58, 20, kBlack);
    } else {
        p.fillRect(4, 0, 58, 2, kBlack);
        p.fillRect(4, 18, 58, 2, kBlack);
        p.fillRect(4, 0, 2, 20, kBlack);
        p.fillRect(60, 0, 2, 20, kBlack);
    }
    const QColor ink = black ? kWhite : kBlack;
    constexpr qreal y = 10, r = 7;
    if (index <= 5) {
        paintGlyph(p, Glyph::V, {18, y}, r, ink);
        paintGlyph(p, typeGlyph(index, false), {45, y}, r, ink);
    } else if (index <= 10) {
        paintGlyph(p, typeGlyph(index - 5, false), {18, y}, r, ink);
        paintGlyph(p, Glyph::V, {45, y}, r, ink);
    } else if (index < 15) {
        paintGlyph(p, typeGlyph(index - 10, false), {33, y}, r, ink);
    } else {
        paintGlyph(p, Glyph::SmallWheel, {33, y}, r, ink);
    }
    return image;
}

} // namespace

TImageList::TImageList(QList<QImage> images)
    : m_images(std::move(images))
{
}

void TImageList::draw(QPainter& painter, int x, int y, int index) const
{
    painter.drawImage(x, y, m_images.at(index));
}

TImageList makeSquareList(qreal ratio)
{
    // Opaque, as the board's own surface is: a square is copied onto it,
    // not blended.
    QList<QImage> images;
    for (const QColor& colour :
        {QColor(255, 255, 255), QColor(198, 198, 198), QColor(255, 0, 0), QColor(0, 204, 0)}) {
        const int side = qRound(kImageSize * ratio);
        QImage image(side, side, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(colour);
        images.append(image);
    }
    return TImageList(images);
}

TImageList drawPieceList(bool black, qreal ratio)
{
    const QImage disc = discImage(black, ratio);
    QList<QImage> images;
    images.append(pieceImage(disc, black, Glyph::V));
    for (int type = 1; type <= 4; ++type)
        images.append(pieceImage(disc, black, typeGlyph(type, false)));
    images.append(pieceImage(disc, black, Glyph::Wheel));
    images.append(pieceImage(disc, black, Glyph::StarDiamond));
    images.append(towerFrame(ratio));
    return TImageList(images);
}

TImageList drawStripList(bool black, qreal ratio)
{
    QList<QImage> images;
    for (int i = 0; i < 16; ++i)
        images.append(stripImage(black, i, ratio));
    return TImageList(images);
}

QImage drawProgramIcon(int size, qreal ratio)
{
    // Painted in device pixels, antialiased, on a transparent ground, so
    // that it sits on a dark panel as well as on a light one.
    const int side = qRound(size * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side / 64.0;
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), 31 * s, 31 * s);
    // A stroke of odd width runs along pixel centres, one of even width
    // along pixel edges: either way it covers whole pixels and stays sharp.
    const int width = std::max(1, int(std::lround(3 * s)));
    const qreal mid = width % 2 ? std::floor(side / 2.0) + 0.5 : std::round(side / 2.0);
    const QPointF c(mid, mid);
    const qreal r = std::round(24 * s);
    p.setPen(QPen(kWhite, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    cross(p, c, r);
    saltire(p, c, r * kDiag);
    const QPointF diamond[4]
        = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
    p.drawPolygon(diamond, 4);
    p.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

QList<QImage> drawEmbeddedArtwork()
{
    QList<QImage> images;
    for (const bool black : {false, true}) {
        const TImageList pieces = drawPieceList(black);
        for (int i = 0; i < pieces.count(); ++i)
            images.append(pieces.image(i));
    }
    for (const bool black : {false, true}) {
        const TImageList strips = drawStripList(black);
        for (int i = 0; i < strips.count(); ++i)
            images.append(strips.image(i));
    }
    for (const int size : kEmbeddedIconSizes)
        images.append(drawProgramIcon(size));
    return images;
}
