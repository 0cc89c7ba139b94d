// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/labels.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace
{

// Whether a label is sized by QLabel's own hint: labels of any kind but
// plain text on one line, and labels of a class that gives its own hint.
// An empty label has a hint of its own making, and no text to lay out.
bool sizedByHint(QLabel* label)
{
    const QString text = label->text();
    const bool ownHint = label->metaObject() != &QLabel::staticMetaObject;
    const bool plain = label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
    return text.isEmpty() || ownHint || !plain || label->wordWrap() || label->margin() != 0
        || label->frameWidth() != 0 || label->indent() > 0 || label->buddy() || label->minimumWidth() > 0
        || !label->pixmap().isNull();
}

// The size QLabel's own hint gives a label of plain text on one line, from
// one layout of the text. The hint itself also lays the text out twice more
// for the label's minimum size, which a label sized to its text never uses,
// and the window has a score of labels to size at start.
QSize laidOutSize(QLabel* label)
{
    const QString text = label->text();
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

// What a label's texts measured, and the look they were measured in. The
// status line and the turn go back and forth between a few texts with every
// half-move, and laying one out again costs more than all the rest a label
// does for it.
struct TMeasured {
    struct TLook {
        QFont font;
        const QStyle* style = nullptr;
        Qt::Alignment alignment;
        QMargins margins;
        QSize minimum;

        bool operator==(const TLook&) const = default;
    };
    TLook look;
    QHash<QString, QSize> sizes;
};

QHash<const QLabel*, TMeasured>& measuredLabels()
{
    static QHash<const QLabel*, TMeasured> labels;
    return labels;
}

// The size of a label sized to its text: one measured before for the same
// text and look, or measured now.
QSize knownTextSize(QLabel* label)
{
    if (sizedByHint(label))
        return label->sizeHint();
    QHash<const QLabel*, TMeasured>& labels = measuredLabels();
    auto measured = labels.find(label);
    if (measured == labels.end()) {
        measured = labels.insert(label, {});
        QObject::connect(label, &QObject::destroyed, [label] { measuredLabels().remove(label); });
    }
    label->ensurePolished();
    const TMeasured::TLook look {
        label->font(), label->style(), label->alignment(), label->contentsMargins(), label->minimumSize()};
    if (!(measured->look == look)) {
        measured->look = look;
        measured->sizes.clear();
    }
    auto size = measured->sizes.constFind(label->text());
    if (size == measured->sizes.constEnd())
        size = measured->sizes.insert(label->text(), laidOutSize(label));
    return *size;
}

} // namespace

void setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(knownTextSize(label));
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
