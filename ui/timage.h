// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QWidget>

// A picture with its own drawing surface. Handlers paint into canvas(),
// which comes into being white at the control's size on first use, and ask
// for refresh() when done. Pointer movements and button releases are passed
// on in the picture's own coordinates; while a button is held the picture
// keeps the pointer, so positions outside it can arrive.
class TImage : public QWidget
{
    Q_OBJECT
public:
    TImage(QWidget* parent, const QString& name, const QRect& geometry);

    QImage& canvas();
    bool hasCanvas() const { return !m_canvas.isNull(); }
    void refresh();

signals:
    void mouseMoved(Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_canvas;
};
