// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The things a player does or meets, each with what screen readers are to
// say at once, in order, each once. The same table is checked inside the
// program (tst_access) and through the accessibility bus (tst_speech).

#include "files/codec.h"
#include "net/protocol.h"
#include "tests/windowhelpers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

inline void addSpokenSceneRows()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("a half-move by keys")
        << "e2-e4 by keys" << QStringList {"Выбрана e2.", "e2 - e4. Ход чёрных."};
    QTest::newRow("a half-move by the mouse")
        << "e2-e4 by clicks" << QStringList {"Выбрана e2.", "e2 - e4. Ход чёрных."};
    QTest::newRow("part of a tower")
        << "c3 one fewer" << QStringList {"Выбрана c3, взято сверху: 3 из 3.", "Взято сверху: 2 из 3."};
    QTest::newRow("a pick given up by Escape") << "e2 dropped" << QStringList {"Выбрана e2.", "Выбор e2 отменён."};
    QTest::newRow("a pick given up on its square")
        << "e2 clicked twice" << QStringList {"Выбрана e2.", "Выбор e2 отменён."};
    QTest::newRow("a half-move taken back")
        << "e2-e4 undone" << QStringList {"Выбрана e2.", "e2 - e4. Ход чёрных.", "Ход e2 - e4 отменён. Ход белых."};
    // A refusal here is said by its message box, which screen readers read.
    QTest::newRow("a refused half-move") << "d7-d5 out of turn" << QStringList {"Выбрана d7."};
    QTest::newRow("the peer's half-move") << "peer c2-c4" << QStringList {"c2 - c4. Ход чёрных, ваш ход."};
    const QString refused
        = QStringLiteral("Ход противника «%1» отклонён: на волхва не может ставиться ни одна бурмона.")
              .arg(QString::fromLatin1(MoveMessage(sq("b2"), sq("e2"), 1)));
    QTest::newRow("the peer's refused half-move, twice")
        << "peer refused twice" << QStringList {refused, refused + QStringLiteral(" (×2)")};
    // The overview's letters, each said once, as the board stands.
    QTest::newRow("whose turn") << "T at the start" << QStringList {"Ход белых."};
    QTest::newRow("whose turn after the peer's half-move")
        << "peer c2-c4, then T" << QStringList {"c2 - c4. Ход чёрных, ваш ход.", "Ход чёрных, ваш ход."};
    QTest::newRow("no half-move yet") << "L at the start" << QStringList {"Полуходов ещё не было."};
    QTest::newRow("the last half-move again")
        << "e2-e4, then L"
        << QStringList {"Выбрана e2.", "e2 - e4. Ход чёрных.", "Последний полуход: белые, e2 - e4."};
    QTest::newRow("the cursor's rank")
        << "R at the start"
        << QStringList {"Горизонталь 1: a1: белая бурмона типа 1; b1: белая бурмона типа 2; c1: белая бурмона типа 3; "
                        "d1: белая бурмона типа 4; e1: белый волхв; f1: белая бурмона типа 3; "
                        "g1: белая бурмона типа 2; h1: белая бурмона типа 1."};
    QTest::newRow("the cursor's file, on the Russian layout")
        << "right, then А"
        << QStringList {"Вертикаль b: b1: белая бурмона типа 2; b2: белый воин типа 2; от b3 до b6: пусто; "
                        "b7: чёрный воин типа 2; b8: чёрная бурмона типа 2."};
    QTest::newRow("White's pieces")
        << "W" << QStringList {"Белые на 2 полях: e1: волхв; c3: воин типа 5, сверху башни из 2."};
    QTest::newRow("Black's pieces, on the Russian layout")
        << "И" << QStringList {"Чёрные на 2 полях: h7: воин типа 2; e8: волхв."};
    QTest::newRow("the peer's chat line") << "chat line" << QStringList {"Клиент: привет"};
    QTest::newRow("a notice") << "notice" << QStringList {"--- Сервер создан ---"};
    QTest::newRow("a review and back")
        << "review e2-e4"
        << QStringList {"Просмотр: после хода 1 белых (e2 - e4). Esc — вернуться к партии.",
               "Просмотр окончен. Ход белых."};
}

// Waits until `done`, for at most `ms`, with the event loop running all
// along: QTest::qWait sleeps between its rounds, and a screen reader, which
// asks the program a great many questions of each window it meets, would
// wait for a round for every answer.
template <class Done>
inline bool waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.hasExpired(ms))
            loop.quit();
    });
    tick.start(20);
    if (!done())
        loop.exec();
    return done();
}

// Makes a window ready for a scene: active, the board with the keyboard,
// the chat's clock at noon. False when it does not become so.
inline bool readyForScene(TForm1& form)
{
    form.chatClock = [] { return QTime(12, 0, 0); };
    return QTest::qWaitForWindowActive(&form) && QTest::qWaitFor([&] { return form.Image1->hasFocus(); });
}

// Arrow steps from the bottom-left corner at the start, and the square each
// one lands on, up and down as much as left and right.
inline const QList<Qt::Key> kArrowSteps {Qt::Key_Right, Qt::Key_Up, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down};
inline const QStringList kArrowLandings {
    "b1: белая бурмона типа 2", "b2: белый воин типа 2", "b3: пусто", "a3: пусто", "a2: белый воин типа 1"};

// Plays a scene of the table on a window ready for it.
inline void playSpokenScene(TForm1& form, const QString& scene)
{
    auto keys = [&](const QList<Qt::Key>& sequence) {
        for (Qt::Key key : sequence)
            typeKey(form.Image1, key);
    };
    QByteArray pending;
    if (scene == "e2-e4 by keys" || scene == "e2-e4 undone") {
        keys({Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Return, Qt::Key_Up,
            Qt::Key_Up, Qt::Key_Return});
        if (scene == "e2-e4 undone") {
            // Keys may come back from the accessibility bus a moment later.
            QVERIFY(waitFor([&] { return form.GameState.MoveNumber == 2; }, 10000));
            form.UndoMoveAction->trigger();
        }
    } else if (scene == "e2-e4 by clicks") {
        playMove(form, "e2", "e4");
    } else if (scene == "c3 one fewer") {
        setPosition(form, "c3:1,22,3 e1:15 e8:35");
        clickSquare(form, "c3");
        typeKey(form.Image1, Qt::Key_PageUp);
    } else if (scene == "e2 dropped") {
        clickSquare(form, "e2");
        typeKey(form.Image1, Qt::Key_Escape);
    } else if (scene == "e2 clicked twice") {
        clickSquare(form, "e2");
        clickSquare(form, "e2");
    } else if (scene == "d7-d5 out of turn") {
        playMove(form, "d7", "d5");
    } else if (scene == "peer c2-c4") {
        form.NetPlay->assumeState(TNetState::Connected);
        form.GameState.WaitingForPeer = true;
        clientRead(form, pending, MoveMessage(sq("c2"), sq("c4"), 1));
    } else if (scene == "peer refused twice") {
        form.NetPlay->assumeState(TNetState::Connected);
        form.GameState.WaitingForPeer = true;
        setPosition(form, "b2:1 e2:15 e8:35");
        clientRead(form, pending, MoveMessage(sq("b2"), sq("e2"), 1));
        clientRead(form, pending, MoveMessage(sq("b2"), sq("e2"), 1));
    } else if (scene == "T at the start") {
        typeLetter(form.Image1, QChar(u't'));
    } else if (scene == "peer c2-c4, then T") {
        form.NetPlay->assumeState(TNetState::Connected);
        form.GameState.WaitingForPeer = true;
        clientRead(form, pending, MoveMessage(sq("c2"), sq("c4"), 1));
        typeLetter(form.Image1, QChar(u't'));
    } else if (scene == "L at the start") {
        typeLetter(form.Image1, QChar(u'l'));
    } else if (scene == "e2-e4, then L") {
        playMove(form, "e2", "e4");
        typeLetter(form.Image1, QChar(u'l'));
    } else if (scene == "R at the start") {
        typeLetter(form.Image1, QChar(u'r'));
    } else if (scene == "right, then А") {
        keys({Qt::Key_Right});
        typeLetter(form.Image1, QChar(u'а'));
    } else if (scene == "W" || scene == "И") {
        setPosition(form, "e1:15 c3:24,5 e8:35 h7:22");
        typeLetter(form.Image1, scene == "W" ? QChar(u'w') : QChar(u'и'));
    } else if (scene == "chat line") {
        form.receiveChatLine(toCp1251(QStringLiteral("[11:59:58] Клиент: привет")));
    } else if (scene == "notice") {
        form.AddChatNotice(QStringLiteral("[12:00:00] --- Сервер создан ---"), QColor(255, 0, 0), true);
    } else if (scene == "review e2-e4") {
        QVERIFY(form.openRecord("1 | e2 - e4 | e7 - e5 | \r\n"));
        QTest::mouseClick(
            form.TurnView->viewport(), Qt::LeftButton, {}, form.TurnView->cellRect(0, 1).center());
        QTest::keyClick(form.TurnView, Qt::Key_Escape);
    } else {
        QFAIL(qPrintable(QStringLiteral("no such scene: ") + scene));
    }
}
