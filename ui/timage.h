// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

// A picture with its own drawing surface. Handlers paint into canvas(),
// which comes into being white at the control's size on first use, say
// which part of it they changed, and ask for refresh() when done: only what
// changed goes to the screen again. Pointer movements and button releases
// are passed on in the picture's own coordinates; while a button is held
// the picture keeps the pointer, so positions outside it can arrive.
class TImage : public QWidget
{
    Q_OBJECT
public:
    TImage(QWidget* parent, const QString& name, const QRect& geometry);

    QImage& canvas();
    bool hasCanvas() const { return !m_canvas.isNull(); }
    // Another number whenever the canvas may have been painted on.
    qint64 canvasKey() const { return m_canvas.cacheKey(); }
    // The area of the canvas, in the picture's coordinates, that a handler
    // painted anew; refresh() brings all of it to the screen.
    void changed(const QRect& area);
    void changedAll() { changed(rect()); }
    virtual void refresh();

signals:
    void mouseMoved(Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void coverWhole();

    QImage m_canvas;
    QRegion m_changed;
};
