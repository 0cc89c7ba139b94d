// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/textpictures.h"

#include <QHash>
#include <QLabel>

#include <memory>

class QTextLayout;

// A label whose text is one line of plain text, laid out once for each text
// it is given and kept so: its size and its painting both come from that
// layout, and come out as QLabel's own would, pixel for pixel. QLabel lays
// its text out again for every paint and for every measure, and the status
// line and the turn go back and forth between a few texts with every
// half-move. A label that is anything more (rich text, several lines, a
// shortcut, a frame, an indent, a picture, greyed out) is QLabel's to draw.
class TTextLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    ~TTextLabel() override;

    // The size QLabel's hint gives it, from the kept layout where there is
    // one; a label sized to its text has this size.
    QSize textSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TLaidOut;
    // The kept layout of the text, or null when QLabel is to do the work.
    const TLaidOut* laidOut() const;

    mutable QHash<QString, std::shared_ptr<TLaidOut>> m_laidOut;
    TTextPictures m_pictures;
};

// A label sized to its text whenever the text is set.
void setAutoText(QLabel* label, const QString& text);

// A self-sizing label with its object name, at (x, y) in its parent.
TTextLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y);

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
