// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/moverecordfile.h"

#include "files/codec.h"
#include "files/refusaltext.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Turns a move record into Windows-1251 text and back, then replays what was read. Writing builds
// each row from rowOpening and rowClose, so a file saved whole and one grown by half-moves consist
// of the same pieces. Reading goes in stages: ReadRecordFile fetches bytes, ReadMoveRecord decodes
// them and checks the rows, and ReplayMoveRecord passes the notations to ReplayHalfMoves and puts
// a failure into words. Notations and Lines grow in step, so one index finds both a half-move and
// its line.
const QString kSeparator = QStringLiteral(" | ");

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE0 is negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The text of the bytes. The program writes Windows-1251, but an editor may
// have saved the file as UTF-8: bytes with its byte-order mark are read as
// UTF-8, and so are bytes beyond ASCII that are valid UTF-8, which text in
// Windows-1251 hardly ever is. Nothing for bytes that are no text at all.
std::optional<QString> decodeRecord(const QByteArray& bytes)
{
    const QByteArray mark("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(mark);
    // ASCII reads the same in both encodings, so there is nothing to decide. An empty file ends
    // here too, as an empty text rather than as no text.
    if (!marked && isAscii(bytes))
        return QString::fromLatin1(bytes);
    // The mark is cut off by hand below, so the decoder is told to keep a further one as a
    // character instead of dropping it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(marked ? bytes.sliced(mark.size()) : bytes);
    // The decoder knows of bad bytes only once it has decoded them, so the text is made before
    // this question.
    if (!utf8.hasError())
        return text;
    // The mark says UTF-8, so bad bytes after it are not tried as Windows-1251.
    if (marked)
        return std::nullopt;
    return fromCp1251(bytes);
}

// Control characters other than tabs and line ends: no text file of moves
// holds them.
bool holdsControls(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // NUL falls into the first range; the second takes DEL and the controls that follow it, up
        // to U+009F.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

// The lines of the text, whether they end with CR LF, LF or CR.
QList<QStringView> linesOf(QStringView text)
{
    // The views point into the caller's text, which has to outlive the list.
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        // An empty line is kept as an empty view, so that positions in the list still match the
        // line numbers an editor shows.
        lines << text.sliced(start, i - start);
        // CR LF counts as one line end. In "a\r\nb" the CR is at 1, i moves on to 2 and the next
        // line starts at 3; without the step an empty line would appear between the two.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end is a line as well, while a text that ends with a line end gets
    // no empty line added.
    if (start < text.size())
        lines << text.sliced(start);
    return lines;
}

QString lineError(int line, const QString& why)
{
    // The number is put in first, so a percent sign inside `why` is never taken for a place to
    // fill.
    return QStringLiteral("Строка %1: %2").arg(line).arg(why);
}

// "бурмона", "бурмоны" or "бурмон", as the number before it asks.
QString piecesWord(int n)
{
    // The teens go first, as their last digit misleads: 12 ends in 2 but takes "бурмон", while 22
    // gets past this test and takes "бурмоны".
    if (n % 100 >= 11 && n % 100 <= 14)
        return QStringLiteral("бурмон");
    if (n % 10 == 1)
        return QStringLiteral("бурмона");
    if (n % 10 >= 2 && n % 10 <= 4)
        return QStringLiteral("бурмоны");
    return QStringLiteral("бурмон");
}

// Why the half-move written `notation` could not be replayed, after
// "Строка N: ", in the words the window uses for a refused move.
QString halfMoveError(const TReplay& game, const QString& notation, const TFileLetters& letters)
{
    // The notation comes from the file and may hold a percent sign. Later texts are joined to this
    // one with +, and their arg calls fill only their own literals, so the notation is not
    // searched again.
    const QString move = QStringLiteral("ход «%1»").arg(notation);
    const auto name = [&letters](TSquare s) {
        // The file is an index into the letters and the rank is printed as it stands: with letters
        // that begin a, b, c, file 2 and rank 4 give "c4".
        return QChar::fromLatin1(letters[static_cast<std::size_t>(s.file)]) + QString::number(s.rank);
    };
    const QString impossible = move + QStringLiteral(" невозможен: ");
    const QString miswritten = move + QStringLiteral(" записан неверно: ");
    switch (game.Error) {
    case TReplayError::Notation:
        switch (game.NotationError) {
        case TNotationError::Unreadable:
            return move + QStringLiteral(" не читается.");
        case TNotationError::SameSquare:
            return impossible
                + QStringLiteral("бурмоны нельзя поставить на то же поле, с которого они взяты.");
        case TNotationError::EmptySource:
            return impossible + QStringLiteral("на %1 нет бурмон.").arg(name(game.Move.From));
        case TNotationError::TooManyTaken: {
            // The height is read from the board the replay stopped on, so that board must still
            // stand as it did before the failed half-move.
            const int height = game.Board(game.Move.From).Count;
            return impossible
                + QStringLiteral("на %1 всего %2 %3.")
                      .arg(name(game.Move.From))
                      .arg(height)
                      .arg(piecesWord(height));
        }
        case TNotationError::TowerTooHigh:
            return impossible + QStringLiteral("на %1 не поместится столько бурмон.").arg(name(game.Move.To));
        case TNotationError::DestinationEmpty:
            return miswritten
                + QStringLiteral("на %1 нет бурмон, ход на пустое поле записывается через «-».")
                      .arg(name(game.Move.To));
        case TNotationError::DestinationOccupied:
            return miswritten
                + QStringLiteral("на %1 есть бурмоны, ход на занятое поле записывается через «:».")
                      .arg(name(game.Move.To));
        case TNotationError::NoCastling:
            // An odd MoveNumber is taken as White's turn. Any notation other than "0 - 0" is
            // called long castling here.
            return impossible
                + QStringLiteral("%1 сейчас не могут сделать %2 рокировку.")
                      .arg(game.MoveNumber % 2 != 0 ? QStringLiteral("белые") : QStringLiteral("черные"),
                          notation == QStringLiteral("0 - 0") ? QStringLiteral("короткую")
                                                              : QStringLiteral("длинную"));
        case TNotationError::None:
            break;
        }
        break;
    case TReplayError::Refused:
        return impossible + RefusalText(game.Refusal);
    case TReplayError::WrittenOtherwise:
        return miswritten
            + QStringLiteral("программа записывает этот ход как «%1».")
                  .arg(QString::fromStdString(game.Played));
    case TReplayError::BoardBroken:
        return move + QStringLiteral(" ведёт к позиции, которой в игре быть не может.");
    case TReplayError::None:
        break;
    }
    // Both None cases break out to this line, so the user still gets a whole sentence when no
    // closer reason is known.
    return move + QStringLiteral(" невозможен.");
}

} // namespace

namespace
{

// A row is its opening (number and White's half-move) and its close
// (Black's half-move, when made, and the line end).
QString rowOpening(const TRecordRow& row)
{
    // ReadMoveRecord compares the first field with its own count of rows, so a row can be read
    // back only if its Caption is the plain number.
    return QString::fromStdString(row.Caption) + kSeparator + QString::fromStdString(row.White) + kSeparator;
}

QString rowClose(const TRecordRow& row)
{
    const QString lineEnd = QStringLiteral("\r\n");
    // The condition covers the whole sum: without Black's half-move the row closes with the bare
    // line end and no separator.
    return row.Black ? QString::fromStdString(*row.Black) + kSeparator + lineEnd : lineEnd;
}

} // namespace

QByteArray MoveRecordBytes(const TMoveRecord& record)
{
    QString text;
    for (const TRecordRow& row : record)
        text += rowOpening(row) + rowClose(row);
    return toCp1251(text);
}

QByteArray HalfMoveBytes(const TRecordRow& row, bool black)
{
    // With `black` set, the row must already hold Black's half-move, or only a line end comes out.
    return toCp1251(black ? rowClose(row) : rowOpening(row));
}

QByteArray GrowingRecordBytes(const TMoveRecord& record)
{
    QByteArray bytes = MoveRecordBytes(record);
    // The two bytes are the CR LF that rowClose gave the unfinished row. With them gone, Black's
    // half-move from HalfMoveBytes can be appended to that same row.
    if (!record.empty() && !record.back().Black)
        bytes.chop(2);
    return bytes;
}

TRecordHalfMoves ReadMoveRecord(const QByteArray& bytes)
{
    const auto refuse = [](int line, const QString& why) {
        TRecordHalfMoves refused;
        refused.ErrorLine = line;
        refused.Error = line != 0 ? lineError(line, why) : why;
        return refused;
    };
    // Comes before decoding, so an oversized file costs no conversion. Exactly 1 MiB still passes.
    if (bytes.size() > kMaxRecordFileBytes)
        return refuse(0, QStringLiteral("Файл слишком велик: больше 1 МиБ."));
    const std::optional<QString> text = decodeRecord(bytes);
    if (!text || holdsControls(*text))
        return refuse(0, QStringLiteral("Файл не похож на историю ходов: в нём есть двоичные данные."));

    TRecordHalfMoves read;
    // The lines are views into `text`, which therefore has to live as long as the loop.
    const QList<QStringView> lines = linesOf(*text);
    int blankLine = 0; // the first of the blank lines met since the last row
    int whiteOnlyLine = 0; // the row met last, when it holds White's half-move only
    int rows = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        QStringView line = lines[i].trimmed();
        if (line.isEmpty()) {
            if (blankLine == 0)
                blankLine = lineNumber;
            continue;
        }
        // Blank lines are forgiven only when no row follows them, so one before the first row is
        // refused too. This test precedes the next one: a gap after an unfinished row is reported
        // as the gap.
        if (blankLine != 0)
            return refuse(blankLine, QStringLiteral("пустая строка, а после неё ещё есть ходы."));
        // The row before held one half-move, which only the last row may do; that it was not the
        // last shows only now, when another row turns up.
        if (whiteOnlyLine != 0)
            return refuse(whiteOnlyLine, QStringLiteral("нет хода черных."));
        ++rows;

        // Trimming has already cut the space after the last bar: "1 | e2 - e4 | " arrived here as
        // "1 | e2 - e4 |" and becomes "1 | e2 - e4", which splits into two fields.
        if (line.endsWith(u'|'))
            line = line.chopped(1).trimmed();
        const QList<QStringView> fields = line.split(kSeparator);
        // split gives at least one field, so the first is there to read. Numbers are compared as
        // text: "01" or "1." is refused where "1" is expected.
        if (fields[0] != QString::number(rows))
            return refuse(lineNumber, QStringLiteral("ожидалась строка с номером %1.").arg(rows));
        // "1 |" leaves one field, and "1 |  | x" leaves an empty second one; both mean that
        // White's half-move is absent.
        if (fields.size() < 2 || fields[1].isEmpty())
            return refuse(lineNumber, QStringLiteral("нет хода белых."));
        if (fields.size() > 3)
            return refuse(lineNumber, QStringLiteral("в строке больше двух ходов."));
        for (qsizetype f = 1; f < fields.size(); ++f) {
            read.Notations << fields[f].toString();
            read.Lines << lineNumber;
        }
        if (fields.size() < 3)
            whiteOnlyLine = lineNumber;
        // Tested after the row is added: 10000 half-moves pass, and a row that takes the count
        // beyond that refuses the whole file.
        if (read.Notations.size() > kMaxRecordHalfMoves)
            return refuse(0, QStringLiteral("Файл слишком велик: больше 10 000 ходов."));
    }
    return read;
}

TRecordGame ReplayMoveRecord(const QByteArray& bytes, const TFileLetters& letters, const TBoardVisitor& beforeEach)
{
    TRecordGame opened;
    const TRecordHalfMoves read = ReadMoveRecord(bytes);
    // An empty Error is the sign of success, so an empty record goes on to be replayed with no
    // half-moves.
    if (!read.Error.isEmpty()) {
        opened.Error = read.Error;
        opened.ErrorLine = read.ErrorLine;
        return opened;
    }
    std::vector<std::string> notations;
    notations.reserve(static_cast<std::size_t>(read.Notations.size()));
    for (const QString& notation : read.Notations)
        notations.push_back(notation.toStdString());
    opened.Game = ReplayHalfMoves(notations, letters, beforeEach);
    if (opened.Game.Error == TReplayError::None)
        return opened;

    // The failed half-move is counted from 0 over both colours. Index 3 is Black's second
    // half-move, and Lines[3] is 2 in a file whose rows start on the first line.
    const qsizetype failed = static_cast<qsizetype>(opened.Game.FailedHalfMove);
    opened.ErrorLine = read.Lines[failed];
    opened.Error = lineError(opened.ErrorLine, halfMoveError(opened.Game, read.Notations[failed], letters));
    // Cleared only now, because halfMoveError above still reads the board, the move and the reason
    // from it.
    opened.Game = {};
    return opened;
}

TRecordFileBytes ReadRecordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, TIoError {TIoStep::Open, errno}};
    // The extra byte is what lets ReadMoveRecord see that the file is too large; here such a file
    // is no error.
    TRecordFileBytes read {file.read(kMaxRecordFileBytes + 1), std::nullopt};
    // A failed read and an empty file can both give no bytes, so the file's error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return {{}, TIoError {TIoStep::Read, errno}};
    return read;
}
