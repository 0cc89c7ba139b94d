// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/timage.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// A widget that shows a picture kept in memory and passes mouse moves and releases on as signals.
// The picture is made on the first call of canvas(); what is painted on it reaches the screen at
// the next repaint, which refresh() asks for.
TImage::TImage(QWidget* parent, const QString& name, const QRect& geometry)
    : QWidget(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QImage& TImage::canvas()
{
    if (m_canvas.isNull()) {
        // Every device pixel of the screen: sharp at any scale, while the
        // handlers paint in the picture's own (logical) coordinates.
        const qreal ratio = devicePixelRatioF();
        m_canvas = QImage(size() * ratio, QImage::Format_RGB32);
        m_canvas.setDevicePixelRatio(ratio);
        m_canvas.fill(Qt::white);
        coverWhole();
    }
    return m_canvas;
}

void TImage::coverWhole()
{
    // Once its canvas covers all of it with opaque pixels, what lies under
    // the picture need not be painted first, before each change of it.
    const qreal ratio = m_canvas.devicePixelRatio();
    setAttribute(Qt::WA_OpaquePaintEvent,
        !m_canvas.isNull() && m_canvas.width() >= std::ceil(width() * ratio)
            && m_canvas.height() >= std::ceil(height() * ratio));
}

void TImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    coverWhole();
}

void TImage::changed(const QRect& area)
{
    m_changed += area.intersected(rect());
}

void TImage::refresh()
{
    if (m_changed.isEmpty())
        return;
    update(m_changed);
    m_changed = QRegion();
}

void TImage::paintEvent(QPaintEvent*)
{
    // Painting does not create the picture: until canvas() is called, nothing is drawn here.
    if (m_canvas.isNull())
        return;
    // Clipped to what is to be painted again: two squares of a half-move,
    // not the board.
    QPainter p(this);
    p.drawImage(0, 0, m_canvas);
}

void TImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseMoved(event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseReleased(event->button(), event->modifiers(), pos.x(), pos.y());
}
