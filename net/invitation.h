// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/icestream.h"
#include "net/meetingrecord.h"
#include "net/meetingsettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <thread>

class QTimer;
class TMeetingPoint;

// Why a meeting by code did not come about, as a window words it.
enum class TInvitationFailure {
    UnknownCode, // no host waits under this code, or it has served its meeting
    Expired, // the host's code ran out with no guest
    MeetingPointUnreachable, // no node of the meeting point answered
    NoStunAnswer, // no STUN server answered
    BothChangePorts, // both routers give each destination a port of its own, and no relay is set
    RelayRefused, // the relay set refused or did not answer
    NoPath, // no pair of addresses worked
    NoMemory, // the code could not be stretched
};

// Everything a meeting by code goes by, as plain values: the settings
// file's [Internet] Meeting, Stun and Turn, and the times.
struct TInvitationSettings {
    QList<THostPort> MeetingNodes;
    QList<THostPort> Stun;
    std::optional<TRelayServer> Relay;
    // How long a host's record stands (and the host waits for a guest).
    int LifetimeSeconds = 600;
    // The most a guest's whole meeting takes, and a host's from the
    // guest's arrival on; also the most either waits for the meeting point
    // and for its first record.
    int MeetWaitMs = 30000;
    // How long a guest waits for the host's record before the code is taken
    // for an unknown one.
    int HostWaitMs = 15000;
    // The opening packets' TTL (0: none lowered) and for how long at most
    // each side keeps it when the other's first check has not come.
    int OpeningTtl = 2;
    int GuestOpeningMs = 1000;
    int HostOpeningMs = 3000;
    // For tests: the guest waits this long after its record is stored
    // before it starts its checks.
    int GuestCheckDelayMs = 0;
    // The addresses to gather on (none: the machine's).
    QList<QHostAddress> LocalAddresses;
};

// One meeting by code, from either side, ending in a byte stream to the
// peer or one reason why not.
//
// The host makes the code, stretches it, joins the meeting point and
// gathers its addresses at once, puts its sealed record at the host's
// place, and listens at the guest's. A guest stretches the code it was
// given, gathers, takes the host's record, puts its own, and starts its
// checks as soon as the network has stored it; the host starts its own as
// soon as it hears of the guest, so that the two start within a moment of
// each other. The host takes the first guest and marks the code taken; a
// later guest, or one with a code of no waiting host, is told the code is
// unknown or used.
class TInvitation : public QObject
{
    Q_OBJECT
public:
    enum class TRole { Host, Guest };
    // A host: the code is made at once (code()); start() begins.
    static TInvitation* invite(const TInvitationSettings& settings, QObject* parent = nullptr);
    // A guest with the code as ParseInviteCode gives it.
    static TInvitation* join(const QString& code, const TInvitationSettings& settings, QObject* parent = nullptr);
    ~TInvitation() override;

    void start();
    TRole role() const { return m_role; }
    const QString& code() const { return m_code; }

    // Once met: how, and the stream, which the caller takes over (its
    // parent is then the caller's business).
    TIcePath path() const;
    QString peerAddress() const;
    TIceStream* takeStream();
    // From start() to met(), and from the guest's record to met().
    qint64 elapsedMs() const { return m_sinceStart.elapsed(); }

signals:
    // The host's record is at the meeting point: a guest can come.
    void waiting();
    void met();
    void failed(TInvitationFailure failure);

private:
    TInvitation(TRole role, const QString& code, const TInvitationSettings& settings, QObject* parent);
    void onStretched(std::optional<TMeetingKeys> keys);
    void onReached();
    void onGathered();
    void putOwnRecord();
    void onStored(const QByteArray& place, bool ok);
    void onHeard(const QByteArray& place, const QByteArray& bytes);
    void startChecks(const QByteArray& description);
    void onConnected();
    void onIceFailed(TIceFailure failure);
    void fail(TInvitationFailure failure);
    void finishQuietly();

    TRole m_role;
    QString m_code;
    TInvitationSettings m_settings;
    std::thread m_stretcher;
    std::optional<TMeetingKeys> m_keys;
    TMeetingPoint* m_point = nullptr;
    TIceStream* m_stream = nullptr;
    QTimer* m_deadline;
    QTimer* m_hostWait;
    QElapsedTimer m_sinceStart;
    QByteArray m_meeting;
    QByteArray m_guest;
    qint64 m_createdMs = 0;
    bool m_gathered = false;
    std::optional<QByteArray> m_hostDescription;
    bool m_ownRecordPut = false;
    bool m_checking = false;
    bool m_done = false;
};
