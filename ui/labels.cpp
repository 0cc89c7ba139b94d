#include "ui/labels.h"

#include <QPainter>

void setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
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
