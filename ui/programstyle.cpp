// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/programstyle.h"

#include "resources/artwork.h"

#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace
{

// An icon that asks a style for a standard icon the first time it is drawn
// or measured, and from then on is that icon.
class TDeferredIconEngine : public QIconEngine
{
public:
    TDeferredIconEngine(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style)
        , m_which(which)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The style's own icon exists; asking whether it is null must not read it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    QIconEngine* clone() const override
    {
        // The copy asks the same style, and a picture already fetched goes along with it, so a
        // clone of an icon that has been drawn doesn't ask again.
        auto* copy = new TDeferredIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        // Once the style is gone and no icon was fetched, the null icon is returned and nothing is
        // drawn. If the style gives a null icon, the next call asks it again.
        if (m_icon.isNull() && m_style)
            m_icon = m_style->standardIcon(m_which);
        return m_icon;
    }

    // Not owned: an icon can outlive the style it was made from, and the pointer then reads as
    // null instead of dangling.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
};

// Set while a menu entry of a group of which one is chosen is drawn: its
// mark goes through the check box's primitive and is drawn round.
thread_local bool t_drawingRadioEntry = false;

} // namespace

// The proxy takes ownership of the Fusion style passed to it.
TProgramStyle::TProgramStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void TProgramStyle::polish(QPalette& palette)
{
    QProxyStyle::polish(palette);
    // Runs after the base class has polished the palette, so its values are the ones copied. Each
    // group takes its own button colour, so a disabled window keeps the disabled shade.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, palette.color(group, QPalette::Button));
}

QFont ProgramFont(int pixelSize, bool bold)
{
    // Liberation Sans is installed with the program; fontconfig picks a
    // neighbour otherwise.
    QFont font(QStringLiteral("Liberation Sans"));
    // Counts only in the choice of a substitute, when the named family isn't found.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QIcon ProgramWindowIcon()
{
    // Built on the first call, which must come after the application object exists, because
    // pixmaps need it. Later calls return a cheap shared copy.
    static const QIcon icon = [] {
        QIcon made;
        made.addPixmap(QPixmap::fromImage(makeProgramIcon(16)));
        made.addPixmap(QPixmap::fromImage(makeProgramIcon(64)));
        return made;
    }();
    return icon;
}

QIcon TProgramStyle::standardIcon(
    StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    // The engine gets the base style, not this one: asked through this override, it would receive
    // another deferred icon, and drawing it would never end. The QIcon owns the engine.
    if (which == SP_ToolBarHorizontalExtensionButton)
        return QIcon(new TDeferredIconEngine(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}

int TProgramStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TProgramStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* entry = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The cast gives null for a missing option or one of another type, so those go on to the base
    // unchanged, as do entries that aren't exclusive.
    if (element != CE_MenuItem || !entry || entry->checkType != QStyleOptionMenuItem::Exclusive) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion draws a radio entry's mark only when it is chosen; as a check
    // box it comes to drawPrimitive, chosen or not, in the same place.
    QStyleOptionMenuItem asCheckBox = *entry;
    asCheckBox.checkType = QStyleOptionMenuItem::NonExclusive;
    // The base call below reaches drawPrimitive before it returns, on this same thread, so the
    // flag covers just this entry. Left set, it would make the next check box entry round.
    t_drawingRadioEntry = true;
    QProxyStyle::drawControl(element, &asCheckBox, painter, widget);
    t_drawingRadioEntry = false;
}

void TProgramStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Check boxes outside menus, and calls without a widget, keep the base style's look.
    if (element != PE_IndicatorCheckBox || !qobject_cast<const QMenu*>(widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool selected = option->state & State_Selected;
    const bool enabled = option->state & State_Enabled;
    QColor ink = option->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
        selected ? QPalette::HighlightedText : QPalette::Text);
    // The inset leaves room for the pen, which reaches 0.75 to either side of the line: a 14 pixel
    // wide rect gives an 11 pixel wide box whose stroke stays inside.
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ink, 1.5));
    painter->setBrush(Qt::NoBrush);
    const bool checked = option->state & State_On;
    if (t_drawingRadioEntry) {
        painter->drawEllipse(box);
        if (checked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            // The dot leaves a gap inside the ring: an 11 pixel wide box gets a dot 5 wide.
            painter->drawEllipse(box.adjusted(3, 3, -3, -3));
        }
    } else {
        painter->drawRect(box);
        if (checked) {
            painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick scales with the box: in one 10 by 10 it runs from (2, 5) down to (4.2, 7.5)
            // and up to (8, 2.5).
            const QPointF mark[3] = {{box.left() + box.width() * 0.2, box.top() + box.height() * 0.5},
                {box.left() + box.width() * 0.42, box.top() + box.height() * 0.75},
                {box.left() + box.width() * 0.8, box.top() + box.height() * 0.25}};
            painter->drawPolyline(mark, 3);
        }
    }
    // Gives the style back its own pen, brush and render hints for the rest of the entry.
    painter->restore();
}
