// SPDX-License-Identifier: GPL-3.0-or-later

// The chat beside the board: own and received lines, the red bold notices
// of connection events, clearing, saving as RTF, and the flashing window
// that tells of a received line.
#include "ui/mainwindow.h"

#include "files/codec.h"
#include "files/plural.h"
#include "ui/access/spokenwords.h"
#include "ui/attention.h"
#include "ui/failure.h"
#include "ui/netsession.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

#include <utility>

namespace
{

constexpr int kFlashTicks = 3;

// A line longer than this is shown shortened, with its whole length said:
// laying out tens of thousands of characters without a blank costs the log
// a good part of a second, which a peer could make it spend at will.
constexpr qsizetype kLongestShownLine = 2000;

QString shortened(const QString& line)
{
    if (line.size() <= kLongestShownLine)
        return line;
    return line.left(kLongestShownLine)
        + QStringLiteral("… (строка сокращена: показано %1 из %2)")
              .arg(QString::number(kLongestShownLine),
                  CountOf(line.size(), QStringLiteral("знака"), QStringLiteral("знаков"), QStringLiteral("знаков")));
}

// One received line stays one line of the log, whatever it holds: line
// breaks and other control characters are shown as spaces.
QString asOneLine(QString text)
{
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return text;
}

// The size of a font in points, for a font set in pixels too.
int pointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    return qMax(1, qRound(font.pixelSize() * 72.0 / 96.0));
}

} // namespace

QString TForm1::ChatStamp() const
{
    return QStringLiteral("[") + chatClock().toString(QStringLiteral("HH:mm:ss"));
}

QByteArray TForm1::ownChatLine() const
{
    return ChatMessage(ChatStamp(), serverSocketActive(), Edit1->text());
}

namespace
{

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// How a line of the log looks. Ordinary lines (black in the log's data and
// in a saved log) take the view's text colour from the colour scheme, so
// they read on a dark base too. A notice keeps its colour; on a dark base,
// where red would hardly read, it is lightened until it reads at 4.5 : 1.
QTextCharFormat lineFormat(QRgb colour, bool bold, const QColor& base)
{
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    if (colour == qRgb(0, 0, 0))
        return format;
    QColor shown = QColor::fromRgb(colour);
    const double baseLight = luminance(base);
    if (baseLight < 0.18) {
        for (int step = 0; step < 20 && (luminance(shown) + 0.05) / (baseLight + 0.05) < 4.5; ++step)
            shown = QColor::fromRgbF(shown.redF() + (1 - shown.redF()) * 0.1,
                shown.greenF() + (1 - shown.greenF()) * 0.1, shown.blueF() + (1 - shown.blueF()) * 0.1);
    }
    format.setForeground(shown);
    return format;
}

} // namespace

void TForm1::appendChatLine(const QString& text, QRgb colour, bool bold)
{
    const QString line = asOneLine(shortened(text));
    ChatLog.append({line, colour, bold});
    QTextCursor cursor(ChatMemo->document());
    cursor.movePosition(QTextCursor::End);
    if (ChatLog.size() > 1)
        cursor.insertBlock();
    // Inserted as plain characters: nothing in a line is ever taken for markup.
    cursor.insertText(line, lineFormat(colour, bold, ChatMemo->palette().color(QPalette::Base)));
    scrollChatToEnd();
}

// Only ever called with a line in the log: the last refusal's, counting up.
void TForm1::replaceLastChatLine(const QString& text, const QColor& colour, bool bold)
{
    replaceChatLine(ChatLog.size() - 1, text, colour, bold);
    scrollChatToEnd();
    speak(SpokenChatLine(ChatLog.constLast().Text));
}

void TForm1::replaceChatLine(qsizetype index, const QString& text, const QColor& colour, bool bold)
{
    const QString line = asOneLine(text);
    ChatLog[index] = {line, colour.rgb(), bold};
    QTextCursor cursor(ChatMemo->document()->findBlockByNumber(int(index)));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line, lineFormat(colour.rgb(), bold, ChatMemo->palette().color(QPalette::Base)));
}

// Every line, notice or chat, is brought into view as it comes.
void TForm1::scrollChatToEnd()
{
    QScrollBar* bar = ChatMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TForm1::btnSendClick()
{
    if (Edit1->text().isEmpty())
        return;
    const QByteArray line = ownChatLine();
    SendToPeer(line);
    // The log shows the line as the peer receives it: a character that
    // Windows-1251 lacks arrives as "?".
    appendChatLine(fromCp1251(line), qRgb(0, 0, 0), false);
    Edit1->clear();
}

void TForm1::receiveChatLine(const QByteArray& bytes)
{
    appendChatLine(fromCp1251(bytes), qRgb(0, 0, 0), false);
    speak(SpokenChatLine(ChatLog.constLast().Text));
    tellWhenAway(QStringLiteral("Сообщение противника"), SpokenChatLine(ChatLog.constLast().Text), false);
    // The first request for attention goes out at once, the timer sends
    // the rest; a flashing already under way goes on with its own count.
    if (!Timer1->isActive()) {
        Timer1->start();
        Timer1Timer();
    }
}

void TForm1::AddChatNotice(const QString& text, const QColor& colour, bool bold)
{
    appendChatLine(text, colour.rgb(), bold);
    speak(SpokenChatLine(ChatLog.constLast().Text));
}

void TForm1::btnClearClick()
{
    ChatLog.clear();
    ChatMemo->clear();
    m_session->logCleared();
}

void TForm1::MenuSaveChatClick()
{
    saveToChosenFile(QStringLiteral("Сохранение истории чата..."), TSavedKind::Chat, [this] {
        const QFont font = ChatMemo->font();
        return ChatLogRtf(ChatLog, font.family(), pointSizeOf(font));
    });
}

void TForm1::Timer1Timer()
{
    FlashMainWindow(window());
    ++GameState.FlashTicks;
    if (GameState.FlashTicks == kFlashTicks) {
        Timer1->stop();
        GameState.FlashTicks = 0;
        // A mark put on the active window goes with the last request; one
        // on an inactive window stays until the user turns to it.
        if (std::exchange(m_attentionMarked, false))
            WithdrawAttention(window());
    }
}

// One request for attention: on this desktop the window is marked urgent
// (its taskbar entry flashes) until the user turns to it.
void TForm1::FlashMainWindow(QWidget* target)
{
    flashRequest(target);
}
