// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/invitation.h"

#include "net/invitecode.h"
#include "net/meetingpoint.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimer>

#include <sodium.h>

// Each step of a meeting with its time, for whoever looks into one
// (QT_LOGGING_RULES="burmony.meeting.debug=true").
Q_LOGGING_CATEGORY(lcMeeting, "burmony.meeting", QtWarningMsg)

namespace
{

// Sixteen bytes from libsodium's generator, the same length as the placeholder guest id that a
// host starts with in start().
QByteArray randomId()
{
    QByteArray id(16, '\0');
    randombytes_buf(id.data(), size_t(id.size()));
    return id;
}

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// TIceFailure grows. A missing network and an unreadable description both come out as NoPath.
TInvitationFailure fromIce(TIceFailure failure)
{
    switch (failure) {
    case TIceFailure::NoStunAnswer:
        return TInvitationFailure::NoStunAnswer;
    case TIceFailure::RelayRefused:
        return TInvitationFailure::RelayRefused;
    case TIceFailure::BothChangePorts:
        return TInvitationFailure::BothChangePorts;
    case TIceFailure::None:
    case TIceFailure::NoNetwork:
    case TIceFailure::NoPath:
    case TIceFailure::BadDescription:
        break;
    }
    return TInvitationFailure::NoPath;
}

} // namespace

TInvitation* TInvitation::invite(const TInvitationSettings& settings, QObject* parent)
{
    return new TInvitation(TRole::Host, MakeInviteCode(), settings, parent);
}

TInvitation* TInvitation::join(const QString& code, const TInvitationSettings& settings, QObject* parent)
{
    return new TInvitation(TRole::Guest, code, settings, parent);
}

// Only the timers exist after this. m_point and m_stream stay null until start(), and the code is
// already set, so code() can be shown before the meeting begins.
TInvitation::TInvitation(TRole role, const QString& code, const TInvitationSettings& settings, QObject* parent)
    : QObject(parent)
    , m_role(role)
    , m_code(code)
    , m_settings(settings)
    , m_deadline(new QTimer(this))
    , m_hostWait(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_hostWait->setSingleShot(true);
    // One timer serves several phases. A guest runs it once from start(), while a host restarts it
    // when its record is stored and again when its checks start. The flags therefore decide which
    // reason a timeout means.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        // Out of time: the most telling reason known by now.
        if (!m_point || !m_point->reached())
            fail(TInvitationFailure::MeetingPointUnreachable);
        else if (m_role == TRole::Guest && !m_hostDescription)
            fail(TInvitationFailure::UnknownCode);
        else if (m_role == TRole::Host && !m_checking)
            fail(m_ownRecordPut ? TInvitationFailure::Expired : TInvitationFailure::MeetingPointUnreachable);
        else
            fail(TInvitationFailure::NoPath);
    });
    // Runs only on a guest, from onReached() until the host's record arrives.
    connect(m_hostWait, &QTimer::timeout, this, [this] {
        if (!m_hostDescription)
            fail(TInvitationFailure::UnknownCode);
    });
}

// Destroying a joinable std::thread ends the program, so this waits for a stretch still running. A
// result already queued for this object is dropped by QObject's destructor.
TInvitation::~TInvitation()
{
    if (m_stretcher.joinable())
        m_stretcher.join();
}

// To be called once: assigning a new std::thread over one still joinable would end the program.
void TInvitation::start()
{
    m_sinceStart.start();
    m_deadline->start(m_settings.MeetWaitMs);
    // Each side draws the id it owns: the host names the meeting, the guest names itself. Each
    // learns the other's id from the record it hears.
    m_meeting = m_role == TRole::Host ? randomId() : QByteArray();
    m_guest = m_role == TRole::Guest ? randomId() : QByteArray(16, '\0');
    // The stretch takes a moment of a core and 64 MiB: off the window's
    // thread. Meanwhile the meeting point is joined and the addresses
    // gathered.
    const QString code = m_code;
    m_stretcher = std::thread([this, code] {
        std::optional<TMeetingKeys> keys = StretchInviteCode(code);
        // Queued, so onStretched() runs on this object's thread and the worker never touches the
        // members.
        QMetaObject::invokeMethod(this, [this, keys = std::move(keys)]() mutable { onStretched(std::move(keys)); },
            Qt::QueuedConnection);
    });
    m_point = new TMeetingPoint(m_settings.MeetingNodes, this);
    connect(m_point, &TMeetingPoint::reachedNetwork, this, &TInvitation::onReached);
    connect(m_point, &TMeetingPoint::unreachable, this, [this] { fail(TInvitationFailure::MeetingPointUnreachable); });
    connect(m_point, &TMeetingPoint::stored, this, &TInvitation::onStored);
    connect(m_point, &TMeetingPoint::heard, this, &TInvitation::onHeard);
    m_point->start(m_settings.MeetWaitMs);

    TIceSettings ice;
    ice.Stun = m_settings.Stun;
    ice.Relay = m_settings.Relay;
    // Exactly one side may lead the ICE checks, and the fixed roles settle which without any
    // negotiation.
    ice.Controlling = m_role == TRole::Host;
    ice.ConnectWaitMs = m_settings.MeetWaitMs;
    ice.OpeningTtl = m_settings.OpeningTtl;
    ice.OpeningMs = m_role == TRole::Host ? m_settings.HostOpeningMs : m_settings.GuestOpeningMs;
    ice.LocalAddresses = m_settings.LocalAddresses;
    m_stream = new TIceStream(ice, this);
    connect(m_stream, &TIceStream::gathered, this, &TInvitation::onGathered);
    connect(m_stream, &TIceStream::connected, this, &TInvitation::onConnected);
    connect(m_stream, &TIceStream::failed, this, &TInvitation::onIceFailed);
    m_stream->gather();
}

void TInvitation::onStretched(std::optional<TMeetingKeys> keys)
{
    // Posting this call was the worker's last act, so the join hardly blocks.
    if (m_stretcher.joinable())
        m_stretcher.join();
    if (m_done)
        return;
    if (!keys) {
        fail(TInvitationFailure::NoMemory);
        return;
    }
    m_keys = std::move(keys);
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "stretched";
    onReached();
}

// Both the keys and the network are needed before anything is put or heard.
void TInvitation::onReached()
{
    // Reached from both the stretch and the network; whichever comes last gets through. m_done is
    // tested first because m_point is null once the meeting has ended.
    if (m_done || !m_keys || !m_point->reached())
        return;
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "reached the meeting point";
    // Each side listens at the place where the other puts its record.
    if (m_role == TRole::Host) {
        m_point->listen(m_keys->GuestPlace);
        putOwnRecord();
    } else {
        m_point->listen(m_keys->HostPlace);
        // Started only now, so the time spent joining the network does not count against the host.
        m_hostWait->start(m_settings.HostWaitMs);
    }
}

void TInvitation::onGathered()
{
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "gathered"
                       << m_stream->localDescription().count("\na=candidate") << "addresses";
    m_gathered = true;
    putOwnRecord();
}

// The host puts its record once it has its keys, the network and its
// addresses; a guest once it also has the host's record.
void TInvitation::putOwnRecord()
{
    // Called whenever one of the conditions may have become true, so the last to arrive does the
    // work. m_ownRecordPut keeps it to one record.
    if (m_done || m_ownRecordPut || !m_gathered || !m_keys || !m_point->reached())
        return;
    if (m_role == TRole::Guest && !m_hostDescription)
        return;
    m_ownRecordPut = true;
    TMeetingRecord record;
    record.Kind = m_role == TRole::Host ? TRecordKind::Host : TRecordKind::Guest;
    record.CreatedMs = QDateTime::currentMSecsSinceEpoch();
    record.LifetimeSeconds = m_settings.LifetimeSeconds;
    record.Meeting = m_meeting;
    record.Guest = m_guest;
    record.Description = m_stream->localDescription();
    m_createdMs = record.CreatedMs;
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "putting its record";
    const QByteArray& place = m_role == TRole::Host ? m_keys->HostPlace : m_keys->GuestPlace;
    m_point->put(place, SealMeetingRecord(record, *m_keys));
}

void TInvitation::onStored(const QByteArray& place, bool ok)
{
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "stored" << ok;
    if (m_done || !m_keys)
        return;
    // The "taken" record goes to the same place, but m_checking is set by then. Its stored signal
    // thus neither fails the meeting nor puts the code's lifetime back on the deadline.
    if (m_role == TRole::Host && place == m_keys->HostPlace && !m_checking) {
        if (!ok) {
            fail(TInvitationFailure::MeetingPointUnreachable);
            return;
        }
        // The guest has the lifetime of the code to come; the checks then
        // get their own time.
        m_deadline->start(qMax(0, int(m_createdMs + qint64(m_settings.LifetimeSeconds) * 1000
                                       - QDateTime::currentMSecsSinceEpoch())));
        // The deadline now counts from the record's creation, not its storing: with a lifetime of
        // 600 s and a record stored after 4 s, 596000 ms are left.
        emit waiting();
        return;
    }
    if (m_role == TRole::Guest && place == m_keys->GuestPlace && !m_checking) {
        if (!ok) {
            fail(TInvitationFailure::MeetingPointUnreachable);
            return;
        }
        // m_hostDescription is set here, since a guest puts its record only after hearing the
        // host's. startChecks() tests m_done again, so a meeting that ended during the delay stays
        // ended.
        if (m_settings.GuestCheckDelayMs > 0)
            QTimer::singleShot(m_settings.GuestCheckDelayMs, this, [this] { startChecks(*m_hostDescription); });
        else
            startChecks(*m_hostDescription);
    }
}

void TInvitation::onHeard(const QByteArray& place, const QByteArray& bytes)
{
    if (m_done || !m_keys)
        return;
    const std::optional<TMeetingRecord> record = OpenMeetingRecord(bytes, *m_keys);
    if (!record)
        return; // not sealed with this code: somebody else's, or forged
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_role == TRole::Host) {
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "heard" << char(record->Kind);
        // The guest's record must repeat the meeting id drawn in start(), which ties it to this
        // host's run and not to another under the same code.
        if (place != m_keys->GuestPlace || record->Kind != TRecordKind::Guest || record->Meeting != m_meeting
            || !MeetingRecordStands(*record, now) || m_checking)
            return; // a later guest, or one of another meeting: ignored
        m_guest = record->Guest;
        // Before the put below, so that m_checking is already set when that record's stored signal
        // comes.
        startChecks(record->Description);
        TMeetingRecord taken;
        taken.Kind = TRecordKind::Taken;
        taken.CreatedMs = now;
        taken.LifetimeSeconds = m_settings.LifetimeSeconds;
        taken.Meeting = m_meeting;
        taken.Guest = m_guest;
        m_point->put(m_keys->HostPlace, SealMeetingRecord(taken, *m_keys));
        return;
    }
    if (place != m_keys->HostPlace)
        return;
    if (record->Kind == TRecordKind::Taken) {
        // The guest that was taken finds its own id here and carries on; any other learns that the
        // code is used.
        if (record->Guest != m_guest)
            fail(TInvitationFailure::UnknownCode);
        return;
    }
    // Only the first standing host record counts; repeats of it change nothing.
    if (record->Kind != TRecordKind::Host || m_hostDescription || !MeetingRecordStands(*record, now))
        return;
    m_hostWait->stop();
    // Set before putOwnRecord(), which copies it into the guest's record for the host to match. If
    // the addresses are not gathered yet, onGathered() puts the record later.
    m_meeting = record->Meeting;
    m_hostDescription = record->Description;
    putOwnRecord();
}

void TInvitation::startChecks(const QByteArray& description)
{
    if (m_done || m_checking)
        return;
    m_checking = true;
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "checks start";
    // The host's deadline was counting the code's lifetime. The guest's keeps running from
    // start(), so its whole meeting fits in MeetWaitMs.
    if (m_role == TRole::Host)
        m_deadline->start(m_settings.MeetWaitMs);
    m_stream->connectTo(description);
}

void TInvitation::onConnected()
{
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "connected";
    if (m_done)
        return;
    m_done = true;
    m_deadline->stop();
    m_hostWait->stop();
    // The meeting point has served: the stream needs it no more.
    m_point->deleteLater();
    m_point = nullptr;
    // Emitted last, when the state is settled, so a slot may call takeStream() at once.
    emit met();
}

void TInvitation::onIceFailed(TIceFailure failure)
{
    fail(fromIce(failure));
}

// The first outcome wins: m_done is set before the signal goes out, so a later timeout or ICE
// failure is only logged.
void TInvitation::fail(TInvitationFailure failure)
{
    qCDebug(lcMeeting) << m_sinceStart.elapsed() << "failed" << int(failure);
    if (m_done)
        return;
    finishQuietly();
    emit failed(failure);
}

void TInvitation::finishQuietly()
{
    m_done = true;
    m_deadline->stop();
    m_hostWait->stop();
    if (m_stream)
        m_stream->close();
    if (m_point) {
        // Deleted later, not at once, because fail() can be running inside one of the meeting
        // point's own signals.
        m_point->deleteLater();
        m_point = nullptr;
    }
}

// Gives Direct when there is no stream, so it is to be read before takeStream(); peerAddress()
// likewise turns empty.
TIcePath TInvitation::path() const
{
    return m_stream ? m_stream->path() : TIcePath::Direct;
}

QString TInvitation::peerAddress() const
{
    return m_stream ? m_stream->peerAddress() : QString();
}

TIceStream* TInvitation::takeStream()
{
    // Clearing m_stream and the parent keeps this object's destruction from deleting the stream. A
    // second call returns null.
    TIceStream* stream = std::exchange(m_stream, nullptr);
    if (stream)
        stream->setParent(nullptr);
    return stream;
}
