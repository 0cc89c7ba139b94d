// SPDX-License-Identifier: GPL-3.0-or-later

// The key exchange between two copies of the program: CPace on
// ristretto255 with SHA-512 against the published test vectors of the
// draft (draft-irtf-cfrg-cpace-21, appendix B.3), then the exchange of the
// program's own five frames, and the sealed messages after it.
#include "net/cpace.h"
#include "net/securesession.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace
{

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

template<std::size_t N>
QByteArray bytesOf(const std::array<unsigned char, N>& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(N));
}

TCPaceScalar scalarOf(const char* text)
{
    const QByteArray b = hex(text);
    TCPaceScalar s {};
    std::copy(b.begin(), b.end(), s.begin());
    return s;
}

// The draft's inputs for its ristretto255 vectors.
const QByteArray kPrs = "Password";
const QByteArray kCi = hex("0b415f696e69746961746f720b425f726573706f6e646572");
const QByteArray kSid = hex("7e4b4791d6a8ef019b936c79fb7f2c57");
const char* const kYa = "da3d23700a9e5699258aef94dc060dfda5ebb61f02a5ea77fad53f4ff0976d08";
const char* const kYb = "d2316b454718c35362d83d69df6320f38578ed5984651435e2949762d900b80d";

// Two sessions that run the exchange to its end, each frame handed over
// as it is sent.
struct Exchange {
    TSecureSession server;
    TSecureSession client;
    TSecureSession::TFailure serverFailure = TSecureSession::TFailure::None;
    TSecureSession::TFailure clientFailure = TSecureSession::TFailure::None;
    // Changes a frame on its way; the frame's number counts from 0.
    std::function<void(int, QByteArray&)> onTheWay;

    Exchange(const QByteArray& serverPassword, std::optional<QByteArray> clientPassword)
        : server(TPeerRole::Server, serverPassword)
        , client(TPeerRole::Client, clientPassword)
    {
    }

    void run()
    {
        deliver(server.start(), true);
    }

    void deliver(const TSecureSession::TStep& step, bool fromServer)
    {
        (fromServer ? serverFailure : clientFailure) = step.Failure;
        for (QByteArray frame : step.Send) {
            if (onTheWay)
                onTheWay(frames, frame);
            ++frames;
            TSecureSession& to = fromServer ? client : server;
            deliver(to.receive(frame), !fromServer);
        }
    }

    int frames = 0;
};

} // namespace

class TestSecureSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(CPaceAvailable()); }
    void stringEncodings();
    void draftVectors();
    void scalarMultiplication_data();
    void scalarMultiplication();
    void exchangeAgrees_data();
    void exchangeAgrees();
    void framesAreChecked_data();
    void framesAreChecked();
    void clientShareHiddenUntilTheServerChose();
    void sealedMessages_data();
    void sealedMessages();
};

// The length-value encoding and the generator string, byte for byte.
void TestSecureSession::stringEncodings()
{
    QCOMPARE(CPaceLvCat({"1234", "5", "", "6789"}), hex("04313233340135000436373839"));
    QCOMPARE(CPaceLvCat({QByteArray(127, 'x')}).left(1), hex("7f"));
    QCOMPARE(CPaceLvCat({QByteArray(128, 'x')}).left(2), hex("8001"));
    QCOMPARE(CPaceGeneratorString(kPrs, kCi, kSid),
        hex("11435061636552697374726574746f3235350850617373776f726464"
            "00000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000180b415f696e69746961746f"
            "720b425f726573706f6e646572107e4b4791d6a8ef019b936c79fb7f"
            "2c57"));
}

// The generator, both shares, the shared point from either side, and the
// intermediate session key.
void TestSecureSession::draftVectors()
{
    const TCPacePoint g = CPaceGenerator(kPrs, kCi, kSid);
    QCOMPARE(bytesOf(g), hex("222b6b195fe84b1652badb6f6a3ae3d24341e7306967f0b8115b40d5698c7e56"));
    const TCPaceScalar ya = scalarOf(kYa);
    const TCPaceScalar yb = scalarOf(kYb);
    const QByteArray shareA = bytesOf(CPaceShare(ya, g));
    const QByteArray shareB = bytesOf(CPaceShare(yb, g));
    QCOMPARE(shareA, hex("d6bac480f2c386c394efc7c47adb9925dcd2630b64f240c50f8d0eec482b9157"));
    QCOMPARE(shareB, hex("3ea7e0b19560d7c0b0f5734f63b955286dfa8232b5ebe63324e2d9e7433f7258"));
    const std::optional<TCPacePoint> kA = CPaceSharedPoint(ya, shareB);
    const std::optional<TCPacePoint> kB = CPaceSharedPoint(yb, shareA);
    QVERIFY(kA && kB);
    const QByteArray k = hex("80b69a8a76457ab6a4d7f887a4bf6b55a2f80ac19c333f917a05fc9887c8b40f");
    QCOMPARE(bytesOf(*kA), k);
    QCOMPARE(bytesOf(*kB), k);
    QCOMPARE(bytesOf(CPaceIntermediateKey(kSid, *kA, shareA, "ADa", shareB, "ADb")),
        hex("b69effbf61b51d56401c0f65601abe428de8206feaaf0e32198896dcae7b35cd"
            "2b38950a39dfd5d4a79164614c2984f7daa460b588c1e80c3fa2068af7900447"));
}

// y * Y checked: a valid point, one that is not an encoding of a group
// element, the neutral element, and a share of the wrong length.
void TestSecureSession::scalarMultiplication_data()
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<QByteArray>("product"); // empty: refused
    QTest::newRow("valid") << hex("2c3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c")
                           << hex("7c13645fe790a468f62c39beb7388e541d8405d1ade69d1778c5fe3e7f6b600e");
    QTest::newRow("not a group element")
        << hex("2b3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c") << QByteArray();
    QTest::newRow("neutral element") << QByteArray(32, '\0') << QByteArray();
    QTest::newRow("too short") << hex("2c3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a5")
                               << QByteArray();
}

void TestSecureSession::scalarMultiplication()
{
    QFETCH(QByteArray, point);
    QFETCH(QByteArray, product);
    const std::optional<TCPacePoint> k
        = CPaceSharedPoint(scalarOf("7cd0e075fa7955ba52c02759a6c90dbbfc10e6d40aea8d283e407d88cf538a05"), point);
    QCOMPARE(k ? bytesOf(*k) : QByteArray(), product);
}

// The program's exchange: the same code on both sides when the passwords
// agree; when they do not, the server finds the client's proof wrong and
// says so, before anything of its own key has been shown.
void TestSecureSession::exchangeAgrees_data()
{
    QTest::addColumn<QByteArray>("serverPassword");
    QTest::addColumn<QByteArray>("clientPassword");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("no password") << QByteArray() << QByteArray() << true;
    QTest::newRow("the same password") << QByteArray("шахматы") << QByteArray("шахматы") << true;
    QTest::newRow("another password") << QByteArray("шахматы") << QByteArray("шашки") << false;
    QTest::newRow("none where one is asked") << QByteArray("шахматы") << QByteArray() << false;
}

void TestSecureSession::exchangeAgrees()
{
    QFETCH(QByteArray, serverPassword);
    QFETCH(QByteArray, clientPassword);
    QFETCH(bool, agreed);
    Exchange e(serverPassword, clientPassword);
    QStringList codes;
    e.onTheWay = [&](int, QByteArray& frame) { codes << QString::fromLatin1(frame.left(7)); };
    e.run();
    if (agreed) {
        QCOMPARE(codes, (QStringList {"2000030", "2000034", "2000035", "2000036", "2000037"}));
        QVERIFY(e.server.ready() && e.client.ready());
        QCOMPARE(e.server.comparisonCode(), e.client.comparisonCode());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4} \\d{4}$")).match(e.client.comparisonCode()).hasMatch());
    } else {
        QCOMPARE(codes, (QStringList {"2000030", "2000034", "2000035", "2000036", "2000038"}));
        QCOMPARE(e.serverFailure, TSecureSession::TFailure::WrongKey);
        QCOMPARE(e.clientFailure, TSecureSession::TFailure::Refused);
        QVERIFY(!e.server.ready() && !e.client.ready());
    }

    // Every run has fresh nonces and scalars: another code.
    Exchange again(serverPassword, clientPassword);
    again.run();
    if (agreed)
        QVERIFY(again.client.comparisonCode() != e.client.comparisonCode());
}

// A frame of the exchange changed on its way ends it as corrupted, or, for
// a proof that no longer matches, as the wrong key; nothing of it is taken
// on trust. The proofs cover both stream headers, so that a header spliced
// in from another session is caught before either side shows its code.
void TestSecureSession::framesAreChecked_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("serverFails"); // else the client
    QTest::addColumn<int>("failure");
    const int corrupted = int(TSecureSession::TFailure::Corrupted);
    const int wrongKey = int(TSecureSession::TFailure::WrongKey);
    // Frames: 0 the nonce, 1 the commitment, 2 the server's share, 3 the
    // client's share with its proof, 4 the server's proof.
    QTest::newRow("nonce cut short") << 0 << "chop" << false << corrupted;
    QTest::newRow("nonce not hexadecimal") << 0 << "upper" << false << corrupted;
    QTest::newRow("commitment with a byte more") << 1 << "longer" << true << corrupted;
    QTest::newRow("server's share not a group element") << 2 << "invalid point" << false << corrupted;
    QTest::newRow("server's share the neutral element") << 2 << "neutral" << false << corrupted;
    QTest::newRow("client's share not the one committed to") << 3 << "another share" << true << corrupted;
    QTest::newRow("client's proof changed") << 3 << "flip 73" << true << wrongKey;
    QTest::newRow("client's stream header changed") << 3 << "flip 202" << true << wrongKey;
    QTest::newRow("server's proof changed") << 4 << "flip 8" << false << wrongKey;
    QTest::newRow("server's stream header changed") << 4 << "flip 137" << false << wrongKey;
    QTest::newRow("a frame out of turn") << 1 << "nonce again" << true << corrupted;
    QTest::newRow("another version's share") << 1 << "other version" << true
                                            << int(TSecureSession::TFailure::OtherVersion);
}

void TestSecureSession::framesAreChecked()
{
    QFETCH(int, frame);
    QFETCH(QString, change);
    QFETCH(bool, serverFails);
    QFETCH(int, failure);
    Exchange e("пароль", QByteArray("пароль"));
    e.onTheWay = [&](int number, QByteArray& bytes) {
        if (number != frame)
            return;
        // The fields: code, then one or more hexadecimal values.
        const QByteArray invalidPoint = "2b3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c";
        if (change == QLatin1String("chop"))
            bytes.chop(2);
        else if (change == QLatin1String("upper"))
            bytes = bytes.toUpper();
        else if (change == QLatin1String("invalid point"))
            bytes.replace(bytes.size() - 64, 64, invalidPoint);
        else if (change == QLatin1String("neutral"))
            bytes.replace(bytes.size() - 64, 64, QByteArray(64, '0'));
        else if (change == QLatin1String("longer"))
            bytes += "00";
        else if (change == QLatin1String("another share"))
            bytes.replace(8, 64, kYa); // a group element, but not the one committed to
        else if (change.startsWith(QLatin1String("flip "))) {
            const int at = change.mid(5).toInt();
            bytes[at] = bytes[at] == '0' ? '1' : '0';
        } else if (change == QLatin1String("nonce again"))
            bytes = QByteArray(KeyNonceCode) + ' ' + QByteArray(32, 'a');
        else if (change == QLatin1String("other version"))
            bytes.replace(0, 7, "2000031");
    };
    e.run();
    QCOMPARE(int(serverFails ? e.serverFailure : e.clientFailure), failure);
    QVERIFY(!e.server.ready() || !e.client.ready());
}

// Without a password the comparison code is all that tells the players
// that nobody sits between them, and a go-between could make the two codes
// equal if it chose its share towards the client after seeing the
// client's: so the client's first frame only commits to its share, the
// server answers with its own, and only then is the client's revealed; a
// share swapped after that is caught (framesAreChecked).
void TestSecureSession::clientShareHiddenUntilTheServerChose()
{
    Exchange e({}, QByteArray());
    QList<QByteArray> frames;
    e.onTheWay = [&](int, QByteArray& frame) { frames << frame; };
    e.run();
    QVERIFY(e.client.ready());
    QCOMPARE(frames.size(), 5);
    const QByteArray nonce = QByteArray::fromHex(frames[0].mid(8));
    const QList<QByteArray> commit = frames[1].mid(8).split(' ');
    const QByteArray share = frames[3].mid(8, 64);
    QVERIFY(!frames[1].contains(share) && !frames[0].contains(share));
    QCOMPARE(ShareCommitment(nonce + QByteArray::fromHex(commit[0]), QByteArray::fromHex(share)),
        QByteArray::fromHex(commit[1]));
    // The server's share went out before the client's came.
    QVERIFY(frames[2].startsWith(KeyServerShareCode));
}

// Sealed messages open in order and only so: one changed, dropped,
// repeated or swapped stops the stream there; what came before stays.
void TestSecureSession::sealedMessages_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("ok");
    QTest::newRow("in order") << "0 1 2" << 3 << true;
    QTest::newRow("a byte flipped") << "0 1x 2" << 1 << false;
    QTest::newRow("a length flipped") << "0 1l 2" << 1 << false;
    QTest::newRow("one dropped") << "0 2" << 1 << false;
    QTest::newRow("one repeated") << "0 0 1" << 1 << false;
    QTest::newRow("two swapped") << "1 0" << 0 << false;
    QTest::newRow("a length beyond the longest") << "0 big" << 1 << false;
}

void TestSecureSession::sealedMessages()
{
    QFETCH(QString, wire);
    QFETCH(int, opened);
    QFETCH(bool, ok);
    Exchange e({}, QByteArray());
    e.run();
    QVERIFY(e.client.ready());
    const QList<QByteArray> sent {"1525401 1 0", "[12:00:00] Клиент: привет", "2000003 1 1"};
    QList<QByteArray> sealed;
    for (const QByteArray& message : sent)
        sealed << e.server.seal(message);
    QByteArray bytes;
    for (const QString& word : wire.split(QLatin1Char(' '))) {
        if (word == QLatin1String("big")) {
            bytes += QByteArray::fromHex("00020000") + QByteArray(64, 'x');
            continue;
        }
        QByteArray record = sealed[word.left(1).toInt()];
        if (word.endsWith(QLatin1Char('x')))
            record[record.size() - 3] = char(record[record.size() - 3] ^ 1);
        if (word.endsWith(QLatin1Char('l')))
            record[3] = char(record[3] + 1);
        bytes += record;
    }
    QList<QByteArray> messages;
    // Cut anywhere, the same.
    const bool opened1 = e.client.open(bytes.left(5), messages) && e.client.open(bytes.mid(5), messages);
    QCOMPARE(opened1, ok);
    QCOMPARE(messages, sent.mid(0, opened));
}

QTEST_APPLESS_MAIN(TestSecureSession)
#include "tst_securesession.moc"
