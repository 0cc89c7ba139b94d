// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/labels.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace
{

// The size QLabel's own hint gives a label of plain text on one line, from
// one layout of the text. The hint itself also lays the text out twice more
// for the label's minimum size, which a label sized to its text never uses,
// and the window has a score of labels to size at start. Labels of any other
// kind, and labels of a class that gives its own hint, are sized by the hint.
QSize textSize(QLabel* label)
{
    const QString text = label->text();
    const bool ownHint = label->metaObject() != &QLabel::staticMetaObject;
    const bool plain = label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
    // An empty label has a hint of its own making, and no text to lay out.
    if (text.isEmpty() || ownHint || !plain || label->wordWrap() || label->margin() != 0
        || label->frameWidth() != 0 || label->indent() > 0 || label->buddy() || label->minimumWidth() > 0
        || !label->pixmap().isNull())
        return label->sizeHint();

    label->ensurePolished();
    const QMargins margins = label->contentsMargins();
    const int extraWidth = margins.left() + margins.right();
    const int extraHeight = margins.top() + margins.bottom();
    const Qt::Alignment align = QStyle::visualAlignment(
        text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, label->alignment());
    // Centring is left out, as QLabel does, so that no halving rounds the size.
    const int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const QRect bounds = label->fontMetrics().boundingRect(0, 0, 2000 - extraWidth, 2000, flags, text);
    return QSize(bounds.width() + extraWidth, bounds.height() + extraHeight).expandedTo(label->minimumSize());
}

} // namespace

void setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(textSize(label));
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->move(x, y);
    setAutoText(label, text);
    return label;
}

TFileLetterLabel::TFileLetterLabel(QWidget* parent, int columnOffset, int columnPitch)
    : QLabel(parent)
    , m_columnOffset(columnOffset)
    , m_columnPitch(columnPitch)
{
}

QSize TFileLetterLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {
        m_columnOffset + 7 * m_columnPitch + metrics.horizontalAdvance(QLatin1Char('W')), metrics.height()};
}

void TFileLetterLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int column = 0;
    for (const QChar ch : text()) {
        if (ch.isSpace())
            continue;
        const int width = metrics.horizontalAdvance(ch);
        const int centre = m_columnOffset + column * m_columnPitch;
        p.drawText(centre - width / 2, metrics.ascent(), QString(ch));
        ++column;
    }
}
