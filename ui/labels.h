// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>

// A label that sizes itself to its text whenever the text is set.
void setAutoText(QLabel* label, const QString& text);

// A self-sizing label with its object name, at (x, y) in its parent.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y);

// The file-letter line under the board. Its text is kept exactly as the
// game writes it (letters padded with runs of spaces), but each letter is
// painted under the middle of its board column, whatever the font's space
// width is.
class TFileLetterLabel : public QLabel
{
    Q_OBJECT
public:
    // columnOffset: the middle of the first column, from the label's left edge.
    TFileLetterLabel(QWidget* parent, int columnOffset, int columnPitch);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_columnOffset;
    int m_columnPitch;
};
