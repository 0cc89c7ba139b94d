// SPDX-License-Identifier: GPL-3.0-or-later

// The admission of a server with a game password driven by libFuzzer: each
// pair of bytes is one event, in any order — a peer of some kind knocking
// from some address, time passing, raw bytes from a connection, a
// connection's end, or a change to the next byte a peer writes. However
// the events come, the server holds no more peers than its room, checks no
// more than ten wrong guesses in any minute, and seats only the partner.
#include "tests/admissionmodel.h"

#include <cstddef>
#include <cstdint>

namespace
{

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TAdmissionModel model;
    bool flipNext = false;
    model.OnTheWay = [&flipNext](TModelGuest&, QByteArray& bytes) {
        if (std::exchange(flipNext, false) && !bytes.isEmpty())
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    };
    for (std::size_t i = 0; i + 1 < size && i < 400; i += 2) {
        const std::uint8_t what = data[i] % 6;
        const std::uint8_t value = data[i + 1];
        switch (what) {
        case 0:
            model.knock(TGuestKind(value % 6), StrangerAddress(value / 6));
            break;
        case 1:
            model.pass(qint64(value) * 41);
            break;
        case 2: {
            // Raw bytes from a connection the server may know.
            const TAdmission::TId id = 1 + value % std::max<TAdmission::TId>(1, model.NextId - 1);
            const std::size_t length = std::min<std::size_t>(size - i - 2, value % 64);
            model.apply(model.Admission.read(
                id, QByteArray(reinterpret_cast<const char*>(data + i + 2), qsizetype(length)), model.Now));
            i += length;
            break;
        }
        case 3:
            model.apply(model.Admission.ended(1 + value % std::max<TAdmission::TId>(1, model.NextId - 1), model.Now));
            break;
        case 4:
            flipNext = true;
            break;
        default:
            model.pass(value % 8);
            break;
        }
        require(model.Admission.arrivals() <= 64 && model.Admission.candidates() <= 32);
    }
    model.pass(20000);
    require(model.mostGuessesWithin(60000) <= 10);
    if (model.Seated) {
        const auto guest = model.Guests.find(*model.Seated);
        require(guest == model.Guests.end() || guest->second.Kind == TGuestKind::Partner);
    }
    return 0;
}
