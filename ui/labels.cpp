// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/labels.h"

#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace
{

// Whether a label is drawn and sized from a kept layout: one line of plain
// text, left aligned and centred upright as a label's text is by default,
// in a label without frame, margin, indent, picture or shortcut, which
// shows its text and nothing else, left to right and not greyed out. Only
// then does QLabel lay its text out the one way the layout copies.
bool keepsLayout(const QLabel* label)
{
    const QString text = label->text();
    if (text.isEmpty() || !label->isEnabled() || label->wordWrap() || label->margin() != 0
        || label->frameWidth() != 0 || label->indent() > 0 || label->buddy() || !label->pixmap().isNull()
        || label->alignment() != (Qt::AlignLeft | Qt::AlignVCenter)
        || label->layoutDirection() != Qt::LeftToRight || text.isRightToLeft()
        || (label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse) != Qt::NoTextInteraction)
        return false;
    if (label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return false;
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')
            || c == QLatin1Char('&') || c == QChar(0x9c) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    return !text.back().isSpace();
}

} // namespace

// A text laid out as QPainter lays out a line of text it is asked to draw
// in a rectangle: one line as wide as it needs, at the top of the layout,
// its width the line's natural width and its height that of the line, from
// ascent to descent.
struct TTextLabel::TLaidOut {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;

    TLaidOut(const QString& text, const QFont& font)
        : layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        width = line.naturalTextWidth();
        height = line.ascent() + line.descent();
    }
};

TTextLabel::~TTextLabel() = default;

const TTextLabel::TLaidOut* TTextLabel::laidOut() const
{
    if (!keepsLayout(this))
        return nullptr;
    const QString shown = text();
    auto found = m_laidOut.find(shown);
    if (found == m_laidOut.end())
        found = m_laidOut.insert(shown, std::make_shared<TLaidOut>(shown, font()));
    return found->get();
}

QSize TTextLabel::textSize() const
{
    ensurePolished();
    const TLaidOut* laid = laidOut();
    if (!laid)
        return sizeHint();
    // As the hint measures a plain line: the line's bounds rounded out to
    // whole pixels, the contents margins around them.
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(laid->width)) + margins.left() + margins.right(),
        int(std::ceil(laid->height)) + margins.top() + margins.bottom())
        .expandedTo(minimumSize());
}

void TTextLabel::paintEvent(QPaintEvent* event)
{
    const TLaidOut* laid = laidOut();
    if (!laid) {
        QLabel::paintEvent(event);
        return;
    }
    // Where the style puts a label's text and in which colour: in the
    // contents rectangle, the line centred upright in it, cut at its edges
    // if it does not fit.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRectF area = contentsRect();
    const QPointF at(area.x(), area.y() + (area.height() - laid->height) / 2);
    const bool cut = !area.contains(QRectF(at, QSizeF(laid->width, laid->height)));
    if (cut) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    const auto paintText = [laid](QPainter& onto, const QPointF& point) { laid->layout.draw(&onto, point); };
    if (const std::optional<QRgb> ground = plainGround(this))
        m_pictures.draw(painter, at, text(), *ground, rect(), paintText);
    else
        paintText(painter, at);
    if (cut)
        painter.restore();
}

void TTextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_laidOut.clear();
        m_pictures.clear();
    }
    QLabel::changeEvent(event);
}

void setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    if (const auto* kept = qobject_cast<TTextLabel*>(label))
        label->resize(kept->textSize());
    else
        label->resize(label->sizeHint());
}

TTextLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y)
{
    auto* label = new TTextLabel(parent);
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
