// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"
#include "tests/freeport.h"
#include "net/peersockets.h"
#include "tests/formfixture.h"
#include "ui/netsettingsdialog.h"

#include <QAction>
#include <QTcpServer>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestNetSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void window();
    void controls_data();
    void controls();
    void tabOrder();
    void enterIsOk_data();
    void enterIsOk();
    void cancel_data();
    void cancel();
    void closedByProgramIsNoCancel();
    void serverSideGroup();
    void firstRunWritesTheFile();
    void fileValuesReachTheWindow();
    void okAppliesInTurn_data();
    void okAppliesInTurn();
    void cancelKeepsLiveValues();
    void nextServerUsesTheDialogsPort();
    void twoCopiesKeepEachOthersChanges();
};

namespace
{

// Shows the dialog and gives it the keyboard.
void showActive(TOKBottomDlg& dialog)
{
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// What the window system sends when the user closes the window with the
// title bar's button.
void closeByTitleBar(QWidget& window)
{
    QCloseEvent event;
    QApplication::sendEvent(window.windowHandle(), &event);
}

} // namespace

void TestNetSettings::window()
{
    TOKBottomDlg dialog;
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.objectName(), QStringLiteral("OKBottomDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройки сети..."));
    QVERIFY(!dialog.isModal());
    // Client area 250 x 232, and it cannot be resized.
    QCOMPARE(dialog.size(), QSize(250, 232));
    QCOMPARE(dialog.minimumSize(), QSize(250, 232));
    QCOMPARE(dialog.maximumSize(), QSize(250, 232));
    QCOMPARE(dialog.Bevel1->frameShape(), QFrame::Box);

    // Shown in the middle of the screen, and there again after the user moved it.
    for (int time = 0; time < 2; ++time) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint centre = dialog.screen()->availableGeometry().center();
        QVERIFY2((dialog.frameGeometry().center() - centre).manhattanLength() <= 2,
            qPrintable(QStringLiteral("centre %1,%2")
                           .arg(dialog.frameGeometry().center().x())
                           .arg(dialog.frameGeometry().center().y())));
        dialog.move(3, 4);
        dialog.hide();
    }
}

void TestNetSettings::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // an empty size: the label sizes itself
    QTest::addColumn<QString>("text");
    QTest::newRow("Bevel1") << "Bevel1" << QRect(8, 8, 233, 169) << "";
    QTest::newRow("Label1") << "Label1" << QRect(16, 24, 0, 0) << "IP-адрес сервера:";
    QTest::newRow("Label2") << "Label2" << QRect(16, 56, 0, 0) << "Порт сервера:";
    QTest::newRow("Label3") << "Label3" << QRect(16, 88, 0, 0) << "Порт клиента:";
    QTest::newRow("Label4") << "Label4" << QRect(16, 120, 0, 0) << "Сервер играет:";
    QTest::newRow("Edit1") << "Edit1" << QRect(112, 24, 113, 21) << "";
    QTest::newRow("Edit2") << "Edit2" << QRect(112, 56, 113, 21) << "";
    QTest::newRow("Edit3") << "Edit3" << QRect(112, 88, 113, 21) << "";
    QTest::newRow("RadioButton1") << "RadioButton1" << QRect(112, 120, 113, 17) << "Белыми";
    QTest::newRow("RadioButton2") << "RadioButton2" << QRect(112, 144, 113, 17) << "Черными";
    QTest::newRow("OKBtn") << "OKBtn" << QRect(39, 196, 75, 25) << "OK";
    QTest::newRow("CancelBtn") << "CancelBtn" << QRect(135, 196, 75, 25) << "Отмена";
}

void TestNetSettings::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    TOKBottomDlg dialog;
    dialog.show();
    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), &dialog);
    QVERIFY(control->isVisible());
    QCOMPARE(control->pos(), geometry.topLeft());
    if (!geometry.size().isEmpty())
        QCOMPARE(control->size(), geometry.size());
    else // the whole text shows, inside the frame and clear of the fields
        QVERIFY(dialog.Bevel1->geometry().contains(control->geometry()) && control->geometry().right() < 112);
    QCOMPARE(control->property("text").toString(), text);
}

// The keyboard starts at OK and Tab goes round in the tab order. The two
// radio buttons are one stop for Tab (arrow keys move within the group):
// the one that last had the keyboard.
void TestNetSettings::tabOrder()
{
    TOKBottomDlg dialog;
    showActive(dialog);
    QCOMPARE(QApplication::focusWidget(), dialog.OKBtn);
    QList<QWidget*> chain;
    for (QWidget* w = dialog.OKBtn; chain.size() < 8; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            chain << w;
    const QList<QWidget*> order = {dialog.OKBtn, dialog.CancelBtn, dialog.Edit1, dialog.Edit2, dialog.Edit3,
        dialog.RadioButton1, dialog.RadioButton2, dialog.OKBtn};
    QCOMPARE(chain, order);

    for (QRadioButton* stop : {dialog.RadioButton1, dialog.RadioButton2}) {
        QTest::mouseClick(stop, Qt::LeftButton);
        dialog.OKBtn->setFocus();
        QList<QWidget*> visited;
        for (int i = 0; i < 7; ++i) {
            visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited,
            (QList<QWidget*> {dialog.OKBtn, dialog.CancelBtn, dialog.Edit1, dialog.Edit2, dialog.Edit3, stop,
                dialog.OKBtn}));
    }
}

// Enter presses OK from any field; the dialog only reports it, the main
// window applies the values and closes it.
void TestNetSettings::enterIsOk_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("address") << "Edit1";
    QTest::newRow("server port") << "Edit2";
    QTest::newRow("client port") << "Edit3";
    QTest::newRow("radio button") << "RadioButton1";
    QTest::newRow("OK") << "OKBtn";
}

void TestNetSettings::enterIsOk()
{
    QFETCH(QString, focus);
    TOKBottomDlg dialog;
    showActive(dialog);
    QVERIFY(dialog.OKBtn->isDefault());
    QVERIFY(!dialog.CancelBtn->isDefault());
    QSignalSpy ok(&dialog, &TOKBottomDlg::okClicked);
    QSignalSpy cancel(&dialog, &TOKBottomDlg::cancelClicked);
    QWidget* control = dialog.findChild<QWidget*>(focus);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Return);
    QTRY_COMPARE(ok.count(), 1);
    QCOMPARE(cancel.count(), 0);
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(ok.count(), 2);
    QVERIFY(dialog.isVisible());
}

// Every way of cancelling hides the dialog and reports it once; what was
// typed stays for the window to overwrite when it next shows the dialog.
void TestNetSettings::cancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Отмена") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("Esc in a field") << "escape in field";
    QTest::newRow("title bar") << "title bar";
}

void TestNetSettings::cancel()
{
    QFETCH(QString, how);
    TOKBottomDlg dialog;
    showActive(dialog);
    QSignalSpy ok(&dialog, &TOKBottomDlg::okClicked);
    QSignalSpy cancel(&dialog, &TOKBottomDlg::cancelClicked);
    QTest::keyClicks(dialog.Edit2, QStringLiteral("2000"));
    if (how == "button")
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == "escape in field")
        QTest::keyClick(dialog.Edit2, Qt::Key_Escape);
    else
        closeByTitleBar(dialog);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(dialog.Edit2->text(), QStringLiteral("2000"));
    // Hidden, not gone: it shows again.
    dialog.show();
    QVERIFY(dialog.isVisible());
}

// The main window closes the dialog after applying OK; that is no Cancel.
void TestNetSettings::closedByProgramIsNoCancel()
{
    TOKBottomDlg dialog;
    showActive(dialog);
    QSignalSpy cancel(&dialog, &TOKBottomDlg::cancelClicked);
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    dialog.show();
    dialog.hide();
    QCOMPARE(cancel.count(), 0);
}

void TestNetSettings::serverSideGroup()
{
    TOKBottomDlg dialog;
    dialog.show();
    QVERIFY(dialog.RadioButton1->isChecked());
    QVERIFY(!dialog.RadioButton2->isChecked());
    QVERIFY(dialog.ServerSideGroup->exclusive());
    QCOMPARE(dialog.ServerSideGroup->buttons(),
        (QList<QAbstractButton*> {dialog.RadioButton1, dialog.RadioButton2}));
    QTest::mouseClick(dialog.RadioButton2, Qt::LeftButton);
    QVERIFY(dialog.RadioButton2->isChecked());
    QVERIFY(!dialog.RadioButton1->isChecked());
    // Unchecking the checked one alone is refused; checking the other moves the mark.
    dialog.RadioButton2->setChecked(false);
    QVERIFY(dialog.RadioButton2->isChecked());
    dialog.RadioButton1->setChecked(true);
    QVERIFY(dialog.RadioButton1->isChecked());
    QVERIFY(!dialog.RadioButton2->isChecked());
}

namespace
{

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Without a settings file the defaults stand in; at the end the file holds
// them, in Windows-1251 with CR LF.
void TestNetSettings::firstRunWritesTheFile()
{
    auto f = std::make_unique<FormFixture>();
    TForm1& form = f->form();
    QCOMPARE(form.ServerAddress, QStringLiteral("192.168.0.1"));
    QCOMPARE(form.ServerPort, 1982);
    QCOMPARE(form.ClientPort, 1982);
    QCOMPARE(form.GameState.ServerSide, 1);
    const QString path = QDir(f->programFolder.path()).filePath(QStringLiteral("Burmony.ini"));
    QTemporaryDir keep;
    const QString kept = keep.filePath(QStringLiteral("Burmony.ini"));
    f->windows.reset();
    QVERIFY(QFile::copy(path, kept));
    QCOMPARE(readFile(kept),
        QByteArray(
            "[Net]\r\nServerAddress=192.168.0.1\r\nServerPort=1982\r\nClientPort=1982\r\nServerSide=1\r\n"));
    QVERIFY(f->errors.isEmpty());
}

// A file written elsewhere: odd values are kept as they are, other lines
// survive the save byte for byte.
void TestNetSettings::fileValuesReachTheWindow()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Burmony.ini"));
    const QByteArray written = toCp1251(QStringLiteral(
        "; настройки игры\r\n[Net]\r\nserveraddress=10.0.0.7\r\nServerPort=0x7BF\r\nClientPort=70000\r\n"
        "ServerSide=5\r\n[Другое]\r\nKey=Значение\r\n"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    {
        QStringList errors;
        auto windows = std::make_unique<TWindows>(folder.path());
        TForm1& form = windows->Form1;
        QCOMPARE(form.ServerAddress, QStringLiteral("10.0.0.7"));
        QCOMPARE(form.ServerPort, 1983);
        QCOMPARE(form.ClientPort, 70000);
        QCOMPARE(form.GameState.ServerSide, 5);
        // The dialog shows the live values; a side of 5 leaves the radio
        // buttons as laid out.
        form.NetSettings->trigger();
        TOKBottomDlg& dialog = windows->OKBottomDlg();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(dialog.Edit2->text(), QStringLiteral("1983"));
        QCOMPARE(dialog.Edit3->text(), QStringLiteral("70000"));
        QVERIFY(dialog.RadioButton1->isChecked());
        dialog.hide();
        // A port out of range is refused when it is used, never wrapped.
        const MessageSink old = setMessageSink([&](MessageKind, const QString& text) { errors << text; });
        form.ConnectTo->trigger();
        setMessageSink(old);
        QCOMPARE(errors, QStringList {QStringLiteral("Порт должен быть числом от 1 до 65535.")});
        QCOMPARE(form.NetPlay->state(), TNetState::Local);
    }
    QCOMPARE(readFile(path),
        toCp1251(QStringLiteral("; настройки игры\r\n[Net]\r\nserveraddress=10.0.0.7\r\nServerPort=1983\r\n"
                                "ClientPort=70000\r\nServerSide=5\r\n[Другое]\r\nKey=Значение\r\n")));
}

// OK applies the values one by one: a value that is refused stops there,
// with the dialog open and the values before it applied.
void TestNetSettings::okAppliesInTurn_data()
{
    QTest::addColumn<bool>("serving");
    QTest::addColumn<QStringList>("fields"); // address, server port, client port
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("applied"); // how many of the three were taken
    QTest::newRow("all good") << false << QStringList {"server.local", "2000", "2001"} << "" << 3;
    QTest::newRow("bad address")
        << false << QStringList {"10.0.0.999", "2000", "2001"}
        << "Адрес сервера должен быть IPv4- или IPv6-адресом (например, 192.168.0.1 или 2001:db8::2) "
           "или именем компьютера."
        << 0;
    QTest::newRow("server port not a number")
        << false << QStringList {"10.0.0.7", "abc", "2001"}
        << "«abc» — не целое число. Порт должен быть числом от 1 до 65535." << 1;
    QTest::newRow("server port 70000") << false << QStringList {"10.0.0.7", "70000", "2001"}
                                       << "Порт должен быть числом от 1 до 65535." << 1;
    QTest::newRow("client port 0") << false << QStringList {"10.0.0.7", "2000", "0"}
                                   << "Порт должен быть числом от 1 до 65535." << 2;
    QTest::newRow("server port changed while serving")
        << true << QStringList {"10.0.0.7", "2000", "2001"}
        << "Порт сервера нельзя изменить, пока сервер работает." << 1;
    QTest::newRow("unchanged while serving") << true << QStringList {"10.0.0.7", "=", "2001"} << "" << 3;
}

void TestNetSettings::okAppliesInTurn()
{
    QFETCH(bool, serving);
    QFETCH(QStringList, fields);
    QFETCH(QString, error);
    QFETCH(int, applied);
    FormFixture f;
    TForm1& form = f.form();
    TOKBottomDlg& dialog = f.windows->OKBottomDlg();
    form.ServerPort = freePort();
    if (serving)
        form.NewServer->trigger();
    const int port = form.ServerPort;
    form.NetSettings->trigger();
    dialog.Edit1->setText(fields[0]);
    dialog.Edit2->setText(fields[1] == "=" ? QString::number(port) : fields[1]);
    dialog.Edit3->setText(fields[2]);
    dialog.RadioButton2->setChecked(true);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);

    QCOMPARE(f.errors, error.isEmpty() ? QStringList() : QStringList {error});
    QCOMPARE(dialog.isVisible(), !error.isEmpty());
    QCOMPARE(form.ServerAddress, applied >= 1 ? fields[0] : QStringLiteral("192.168.0.1"));
    QCOMPARE(form.ServerPort, applied >= 2 ? dialog.Edit2->text().toInt() : port);
    QCOMPARE(form.ClientPort, applied >= 3 ? 2001 : 1982);
    QCOMPARE(form.GameState.ServerSide, applied >= 3 ? 0 : 1);
}

void TestNetSettings::cancelKeepsLiveValues()
{
    FormFixture f;
    TForm1& form = f.form();
    TOKBottomDlg& dialog = f.windows->OKBottomDlg();
    form.NetSettings->trigger();
    showActive(dialog);
    dialog.Edit1->setText(QStringLiteral("10.1.1.1"));
    dialog.Edit2->setText(QStringLiteral("3000"));
    dialog.RadioButton2->setChecked(true);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(form.ServerAddress, QStringLiteral("192.168.0.1"));
    QCOMPARE(form.ServerPort, 1982);
    QCOMPARE(form.GameState.ServerSide, 1);
    // Opened again, it shows the live values once more.
    form.NetSettings->trigger();
    QCOMPARE(dialog.Edit1->text(), QStringLiteral("192.168.0.1"));
    QCOMPARE(dialog.Edit2->text(), QStringLiteral("1982"));
    QVERIFY(dialog.RadioButton1->isChecked());
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(f.errors.isEmpty());
}

void TestNetSettings::nextServerUsesTheDialogsPort()
{
    FormFixture f;
    TForm1& form = f.form();
    TOKBottomDlg& dialog = f.windows->OKBottomDlg();
    const int port = freePort();
    form.NetSettings->trigger();
    dialog.Edit2->setText(QString::number(port));
    dialog.OKBtn->click();
    form.NewServer->trigger();
    QCOMPARE(form.NetPlay->listeningPort(), port);
    QVERIFY(f.errors.isEmpty());
}

// Two copies share one settings file and each changes a different value
// through its dialog: at the end both changes are in the file, whichever
// copy ends last.
void TestNetSettings::twoCopiesKeepEachOthersChanges()
{
    FormFixture f;
    const QString folder = f.programFolder.path();
    auto first = std::make_unique<TWindows>(folder);
    auto second = std::make_unique<TWindows>(folder);
    first->Form1.NetSettings->trigger();
    first->OKBottomDlg().Edit2->setText(QStringLiteral("23000"));
    first->OKBottomDlg().OKBtn->click();
    second->Form1.NetSettings->trigger();
    second->OKBottomDlg().Edit3->setText(QStringLiteral("2001"));
    second->OKBottomDlg().RadioButton2->setChecked(true);
    second->OKBottomDlg().OKBtn->click();
    QCOMPARE(first->Form1.ServerPort, 23000);
    QCOMPARE(second->Form1.ClientPort, 2001);

    first.reset();
    second.reset();
    QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("Burmony.ini"))),
        QByteArray(
            "[Net]\r\nServerAddress=192.168.0.1\r\nServerPort=23000\r\nClientPort=2001\r\nServerSide=0\r\n"));
    QVERIFY(f.errors.isEmpty());
}

QTEST_MAIN(TestNetSettings)
#include "tst_netsettings.moc"
