// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/textpictures.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace
{

// The move record keeps a picture for each number it shows; past so many
// texts the pictures are made again as they are needed.
constexpr qsizetype MaxPictures = 256;

} // namespace

// A text goes through up to three stages. The first time a key is met it is painted directly and
// noted in m_seen; the second time a picture is made; after that the picture is copied. Whenever a
// copy could differ from direct painting, `paint` draws on the painter itself.
void TTextPictures::draw(QPainter& painter, const QPointF& at, const QString& text, QRgb ground,
    const QRect& within, const TPaint& paint)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform& transform = painter.deviceTransform();
    const QPen& pen = painter.pen();
    const QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    const QImage::Format format = target && target->devType() == QInternal::Image
        ? static_cast<const QImage*>(target)->format()
        : QImage::Format_Invalid;
    // The format test comes first for a reason: without an engine the format stays invalid, so
    // engine->type() is not reached through a null pointer.
    const bool plain = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        && engine->type() == QPaintEngine::Raster
        && transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy()) && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && pen.style() == Qt::SolidLine
        && pen.brush().style() == Qt::SolidPattern && qAlpha(ground) == 255;
    if (!plain) {
        paint(painter, at);
        return;
    }
    // With a whole-pixel translation, only the fraction changes how glyphs fall on pixels: x =
    // 10.25 and x = 57.25 both give 0.25 and share a picture. floor keeps it positive, so -3.25
    // gives 0.75.
    const QPointF fraction(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    // The font is not part of the key, so pictures of an old font would still be found after a
    // change unless clear() is called.
    const TKey key {text, pen.color().rgba(), ground, fraction.x(), fraction.y()};
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        // A text shown once, such as a row's number on its way from the
        // selected row to the rest, is not worth a picture.
        if (m_pictures.size() + m_seen.size() >= MaxPictures) {
            // Pictures and noted texts share the limit: 200 and 56 empty both. A text due for its
            // picture then counts as new again.
            m_pictures.clear();
            m_seen.clear();
        }
        if (!m_seen.contains(key)) {
            m_seen.insert(key);
            paint(painter, at);
            return;
        }
        m_seen.remove(key);
        // Room for all the ink the glyphs may leave, from the text's top
        // left corner; what they did leave is found afterwards.
        const QFontMetricsF metrics(painter.font(), painter.device());
        // The margin also keeps the corner pixel free of ink, which the scan below relies on. A
        // height of 20 gives 12 pixels on each side.
        const qreal room = metrics.height() / 2 + 2;
        const QRect area = QRectF(0, 0, metrics.horizontalAdvance(text), metrics.height())
                               .united(metrics.boundingRect(text).translated(0, metrics.ascent()))
                               .adjusted(-room, -room, room, room)
                               .toAlignedRect();
        TPicture picture;
        picture.origin = -area.topLeft();
        // In the screen's own format and resolution (a font's size in
        // points depends on it), its ground as the screen's.
        picture.image = QImage(area.size(), format);
        // Dots per inch become dots per metre: 96 / 0.0254 rounds to 3780.
        picture.image.setDotsPerMeterX(qRound(painter.device()->logicalDpiX() / 0.0254));
        picture.image.setDotsPerMeterY(qRound(painter.device()->logicalDpiY() / 0.0254));
        picture.image.fill(QColor::fromRgba(ground));
        QPainter onPicture(&picture.image);
        onPicture.setRenderHints(painter.renderHints());
        onPicture.setFont(painter.font());
        onPicture.setPen(pen);
        paint(onPicture, QPointF(picture.origin) + fraction);
        onPicture.end();
        const QRgb groundPixel = picture.image.pixel(0, 0);
        const int width = picture.image.width();
        const int height = picture.image.height();
        // The bounds start inside out, so the first changed pixel sets all four, and right stays
        // -1 when nothing changed.
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (line[x] != groundPixel) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // Without ink the rectangle stays null, which contains() refuses, so such a text is
        // painted directly each time.
        if (right >= 0)
            picture.ink = QRect(QPoint(left, top), QPoint(right, bottom));
        found = m_pictures.insert(key, picture);
    }
    // In whole pixels, where the text began in the picture.
    const QPoint corner = QPointF(at - fraction).toPoint() - found->origin;
    // Only the ink has to fit; the empty margin may stick out and is cut off below.
    if (!within.contains(found->ink.translated(corner))) {
        paint(painter, at);
        return;
    }
    const QRect shown = QRect(corner, found->image.size()).intersected(within);
    // Moving by -corner turns painter coordinates into picture ones: with corner x at -2 and
    // `within` starting at 0, copying starts at picture column 2.
    painter.drawImage(shown.topLeft(), found->image, shown.translated(-corner));
}

// Climbs from the widget towards its window, carrying its area along in each parent's coordinates,
// and gives up at the first thing that might paint there.
std::optional<QRgb> plainGround(const QWidget* widget)
{
    if (!qApp->styleSheet().isEmpty() || widget->autoFillBackground())
        return std::nullopt;
    QRect area = widget->rect();
    for (const QWidget* child = widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        area.translate(child->pos());
        // Nothing below the child covers any of it.
        for (const QObject* sibling : parent->children()) {
            // Children are listed from the bottom up, so those after this one lie above it and
            // leave its ground alone.
            if (sibling == child)
                break;
            const auto* other = qobject_cast<const QWidget*>(sibling);
            // A sibling that is a window has its geometry in screen coordinates and does not cover
            // the parent.
            if (other && !other->isWindow() && other->isVisible() && other->geometry().intersects(area))
                return std::nullopt;
        }
        const bool fills = parent->isWindow() || parent->autoFillBackground();
        // The exact class is compared because a subclass may paint something of its own.
        const bool paintsNothing = parent->metaObject() == &QWidget::staticMetaObject
            || (parent->isWindow() && (parent->inherits("QMainWindow") || parent->inherits("QDialog")));
        if (!paintsNothing || !parent->styleSheet().isEmpty() || parent->testAttribute(Qt::WA_StyledBackground)
            || parent->testAttribute(Qt::WA_NoSystemBackground)
            || parent->testAttribute(Qt::WA_TranslucentBackground))
            return std::nullopt;
        if (fills) {
            const QBrush& brush = parent->palette().brush(parent->backgroundRole());
            if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
                return std::nullopt;
            return brush.color().rgba();
        }
    }
    // Reached only when the widget is itself a window, with no parent's ground under it.
    return std::nullopt;
}
