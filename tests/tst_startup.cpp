// SPDX-License-Identifier: GPL-3.0-or-later

// What the program leaves out or puts off to start quickly must not change
// what the user sees or can do.
#include "formfixture.h"
#include "net/netplay.h"
#include "tests/freeport.h"
#include "ui/mainwindow.h"
#include "ui/labels.h"
#include "ui/programstyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>

#include <memory>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { configureTestApplication(); }
    void dialogsMadeWhenFirstNeeded();
    void labelSizedAsItsHint_data();
    void labelSizedAsItsHint();
    void windowLabelsSizedAsTheirHints();
    void overflowIconAsFusionDrawsIt();
    void networkPartLoadedOnFirstUse();
    void networkModuleLookedForInItsPlaces_data();
    void networkModuleLookedForInItsPlaces();
};

namespace
{

bool topLevelNamed(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            return true;
    }
    return false;
}

// Every label of the window is sized as Qt would size it to its text.
void verifyLabelsSized(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        QVERIFY2(label->size() == label->sizeHint(), qPrintable(label->objectName()));
}

} // namespace

void TestStartup::dialogsMadeWhenFirstNeeded()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(!topLevelNamed(QStringLiteral("AboutBox")));
    QVERIFY(!topLevelNamed(QStringLiteral("OKBottomDlg")));

    form.About->trigger();
    TAboutBox& about = f.windows->AboutBox();
    QVERIFY(about.isVisible());

    // Opened from the menu, the settings dialog is the one the window listens to.
    form.NetSettings->trigger();
    TOKBottomDlg& dialog = f.windows->OKBottomDlg();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Edit2->text(), QString::number(form.ServerPort));
    dialog.Edit2->setText(QStringLiteral("2001"));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(form.ServerPort, 2001);
    QVERIFY(f.errors.isEmpty());
}

void TestStartup::labelSizedAsItsHint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("format");

    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"empty", QString()},
        {"word", QStringLiteral("белых")},
        {"words", QStringLiteral("Состав башни:")},
        {"digit", QStringLiteral("8")},
        {"spaces around", QStringLiteral("  Ход:  ")},
        {"two lines", QStringLiteral("Ход:\nбелых")},
        {"right to left", QStringLiteral("שלום")},
        {"markup", QStringLiteral("<b>Ход</b>")},
    };
    for (const auto& t : texts) {
        QTest::addRow("%s, 11 px", t.name) << t.text << 11 << false << int(Qt::AutoText);
        QTest::addRow("%s, 13 px bold", t.name) << t.text << 13 << true << int(Qt::AutoText);
    }
    QTest::addRow("markup as plain text")
        << QStringLiteral("<b>Ход</b>") << 11 << false << int(Qt::PlainText);
}

void TestStartup::labelSizedAsItsHint()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, format);
    QWidget parent;
    QFont font = parent.font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    auto* label = new TTextLabel(&parent);
    label->setFont(font);
    label->setTextFormat(Qt::TextFormat(format));
    // Sized afresh, and again after a longer text.
    setAutoText(label, text);
    QCOMPARE(label->size(), label->sizeHint());
    setAutoText(label, QStringLiteral("a much longer text than the one to come"));
    setAutoText(label, text);
    QCOMPARE(label->size(), label->sizeHint());
    // A text measured before is measured again in a new font or format.
    font.setPixelSize(2 * pixelSize);
    label->setFont(font);
    setAutoText(label, text);
    QCOMPARE(label->size(), label->sizeHint());
    label->setTextFormat(label->textFormat() == Qt::PlainText ? Qt::AutoText : Qt::PlainText);
    setAutoText(label, text);
    QCOMPARE(label->size(), label->sizeHint());
}

void TestStartup::windowLabelsSizedAsTheirHints()
{
    FormFixture f;
    TForm1& form = f.form();
    verifyLabelsSized(form);
    form.ReverseBoard->trigger();
    verifyLabelsSized(form);
    verifyLabelsSized(f.windows->AboutBox());
    verifyLabelsSized(f.windows->OKBottomDlg());
}

void TestStartup::overflowIconAsFusionDrawsIt()
{
    TProgramStyle ours;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which :
        {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning}) {
        const QIcon icon = ours.standardIcon(which);
        const QIcon expected = fusion->standardIcon(which);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        // A copy made before the icon was first drawn draws the same.
        QIcon copied = ours.standardIcon(which);
        copied.detach();
        for (const int side : {8, 16, 32}) {
            QCOMPARE(icon.pixmap(side).toImage(), expected.pixmap(side).toImage());
            QCOMPARE(copied.pixmap(side).toImage(), expected.pixmap(side).toImage());
        }
        QCOMPARE(icon.actualSize(QSize(64, 64)), expected.actualSize(QSize(64, 64)));
    }
}

QTEST_MAIN(TestStartup)
// A start loads nothing of the network part; the first "Создать сервер"
// loads it, and the server works.
void TestStartup::networkPartLoadedOnFirstUse()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(!form.NetPlay.loaded());
    form.NetPlay->assumeState(TNetState::Connected); // tests without a network need none
    form.NetPlay->assumeState(TNetState::Local);
    QVERIFY(!form.NetPlay.loaded());
    form.ServerPort = freePort();
    form.NewServer->trigger();
    QVERIFY(form.NetPlay.loaded());
    QCOMPARE(form.NetPlay->state(), TNetState::Serving);
    QCOMPARE(form.NetPlay->listeningPort(), form.ServerPort);
    QVERIFY(f.errors.isEmpty());
}

// An installed program looks for its network module in its library folder
// only, never in a folder a build left behind; a portable one beside itself,
// then where it was built.
void TestStartup::networkModuleLookedForInItsPlaces_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("portable") << false;
}

void TestStartup::networkModuleLookedForInItsPlaces()
{
    QFETCH(bool, installed);
    const QStringList places = NetModuleCandidates(QStringLiteral("/usr/games"), installed);
    if (installed) {
        QCOMPARE(places.size(), 1);
        QVERIFY2(places[0].startsWith(QStringLiteral("/usr/lib")), qPrintable(places[0]));
        QVERIFY(places[0].endsWith(QStringLiteral("/burmony/libburmony-net.so")));
    } else {
        QCOMPARE(places.size(), 2);
        QCOMPARE(places[0], QStringLiteral("/usr/games/libburmony-net.so"));
        QVERIFY(places[1].endsWith(QStringLiteral("/libburmony-net.so")));
    }
}

#include "tst_startup.moc"
