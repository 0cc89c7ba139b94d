// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QPointF;
class QWidget;

// Short texts painted once each, on the ground they are shown on, into a
// picture of their own, and from then on copied onto the screen: the
// labels and the move record paint the same few texts again and again,
// and copying a picture costs a fraction of blending each glyph again.
// The ground is one opaque colour, so the picture holds the very pixels
// the screen would get: the same colour, the same glyphs blended onto it
// the same way. Where the ground is not such a colour, or the painter
// scales or turns, or the text's ink would reach beyond where the ground
// is known, the text is painted as before; of the picture, only what lies
// there is copied.
class TTextPictures
{
public:
    // Paints the text at `at` with the painter's font and pen, through
    // `paint`, which paints it at the point it is given and paints it the
    // same way whenever `text` is the same.
    using TPaint = std::function<void(QPainter&, const QPointF&)>;

    // `ground`: the opaque colour the painter's device holds everywhere in
    // `within` (the painter's coordinates) before the text is painted.
    void draw(QPainter& painter, const QPointF& at, const QString& text, QRgb ground, const QRect& within,
        const TPaint& paint);
    // For a new font or style.
    void clear()
    {
        m_pictures.clear();
        m_seen.clear();
    }

private:
    struct TKey {
        QString text;
        QRgb colour;
        QRgb ground;
        // Where in a device pixel the text begins.
        double fractionX;
        double fractionY;
        bool operator==(const TKey&) const = default;
    };
    friend size_t qHash(const TKey& key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.colour, key.ground, key.fractionX, key.fractionY);
    }
    struct TPicture {
        QImage image;
        // The text's beginning in the picture, in whole pixels, and the
        // pixels its glyphs changed.
        QPoint origin;
        QRect ink;
    };

    QHash<TKey, TPicture> m_pictures;
    // The texts painted once so far without a picture.
    QSet<TKey> m_seen;
};

// The colour a widget's parents leave under it, where it is one opaque
// colour: that of the first of them that fills its background, with only
// plain widgets, which paint nothing, between, and no widget below it or
// them in the way.
std::optional<QRgb> plainGround(const QWidget* widget);
