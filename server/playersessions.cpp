/*
 * Decides on each hello and rejoin for both channels, and keeps one PlayerSession per client id in
 * an ordered map. A stream hello for players opens a session with a fresh token, a watcher's hello
 * opens a tokenless one above the player ids, and a datagram hello only marks an existing
 * session's second channel. left, hold and release clear flags, and a session is erased only once
 * both channels are down and it is not held. playerCount and taken also include the computer seats
 * set by setSeats.
 */
#include "server/playersessions.h"

#include <QRandomGenerator>
#include <array>
#include <utility>

namespace {

// A refusal carries client id -1, no host role and no token.
PlayerGate::Verdict refuse(HelloOutcome why) {
    return {why, -1, false, {}};
}

// Four 32-bit words from the system generator, each written as 8 zero-padded hex digits, give a
// 32-character token.
QString strongToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString text;
    for (quint32 w : words) {
        text += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    }
    return text;
}

// Takes as long for every wrong token as for any other.
bool sameToken(const QString& a, const QString& b) {
    // An empty token never matches, even against an empty one.
    if (a.size() != b.size() || a.isEmpty()) {
        return false;
    }
    // Every code unit's difference is ORed in, so the loop runs the full length wherever the first
    // mismatch lies.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= a[i].unicode() ^ b[i].unicode();
    }
    return diff == 0;
}

}  // namespace

// Without a token function the seat tokens come from strongToken.
PlayerSessions::PlayerSessions(const Rules& rules, std::function<QString()> newToken)
    : rules_(rules), newToken_(newToken ? std::move(newToken) : strongToken) {}

PlayerGate::Verdict PlayerSessions::admit(GameChannel channel, const PayloadCodec::Hello& hello,
                                          const QHostAddress& from) {
    // The count is checked before any branch, so watchers and datagram hellos are bounded too.
    if (hello.players < 0 || hello.players > PayloadCodec::kLocalPlayers) {
        return refuse(HelloOutcome::Refused);  // a count that would corrupt the player count
    }
    if (channel == GameChannel::Datagram) {
        return admitDatagram(hello, from);
    }
    // A stream hello for zero players is a watcher's.
    return hello.players == 0 ? admitWatcher(hello, from) : admitStream(hello, from);
}

PlayerGate::Verdict PlayerSessions::admitStream(const PayloadCodec::Hello& hello,
                                                const QHostAddress& from) {
    // A server without a key of its own (negative) recognises nobody by key.
    const bool keyMatches = rules_.hostKey >= 0 && hello.hostKey == rules_.hostKey;
    // On a dedicated server the first client admitted while hostId_ is -1 becomes host.
    const bool becomesHost = keyMatches || (!hostOwnsServer() && hostId_ < 0);
    // Client players only, held sessions included, with the computer seats subtracted.
    const int players = playerCount() - static_cast<int>(seats_.size());
    // Seated players count, but not as the host's client: a hosted server
    // with computers seated still waits for its own client first.
    if (players == 0 && !becomesHost) {
        return refuse(HelloOutcome::Refused);
    }
    // A singleplayer server takes only the key holder.
    if (rules_.singleplayer && !keyMatches) {
        return refuse(HelloOutcome::Refused);
    }
    if (rules_.usePassword && hello.password != rules_.password) {
        return refuse(HelloOutcome::WrongPassword);
    }
    if (!hasRoom(hello.players)) {
        return refuse(HelloOutcome::ServerFull);
    }
    int clientId = -1;
    // A requested id that is out of range or already taken is refused, not replaced by another.
    if (hello.requestedId >= 0) {
        if (hello.requestedId >= rules_.maxPlayers || taken(hello.requestedId)) {
            return refuse(HelloOutcome::Refused);
        }
        clientId = hello.requestedId;
    }
    // Otherwise the lowest id that no session and no seat holds.
    for (int id = 0; clientId < 0 && id < rules_.maxPlayers; ++id) {
        clientId = taken(id) ? -1 : id;
    }
    if (clientId < 0) {
        return refuse(HelloOutcome::ServerFull);
    }
    const QString token = newToken_();
    // Stream up, datagram down, not held, not returned, not a watcher, no name.
    sessions_[clientId] = {clientId, hello.players, from,  true,  false,
                           token,    false,         false, false, {}};
    if (becomesHost) {
        hostId_ = clientId;
    }
    return {HelloOutcome::Accepted, clientId, becomesHost, token};
}

PlayerGate::Verdict PlayerSessions::admitWatcher(const PayloadCodec::Hello& hello,
                                                 const QHostAddress& from) {
    if (rules_.singleplayer) {
        return refuse(HelloOutcome::Refused);
    }
    if (rules_.usePassword && hello.password != rules_.password) {
        return refuse(HelloOutcome::WrongPassword);
    }
    // Watcher ids run from kFirstWatcherId for maxWatchers ids, and the first free one is taken.
    for (int id = kFirstWatcherId; id < kFirstWatcherId + rules_.maxWatchers; ++id) {
        if (!taken(id)) {
            // No token: a watcher has no seat to come back to.
            sessions_[id] = {id, 0, from, true, false, {}, false, false, true, {}};
            return {HelloOutcome::Accepted, id, false, {}};
        }
    }
    return refuse(HelloOutcome::ServerFull);
}

PlayerGate::Verdict PlayerSessions::rejoin(const PayloadCodec::Rejoin& rejoin,
                                           const QHostAddress& from) {
    const auto it = sessions_.find(rejoin.clientId);
    // Only a held session with both channels down, the same token and the same player count can be
    // taken back.
    if (it == sessions_.end() || !it->second.held || it->second.stream || it->second.datagram ||
        !sameToken(rejoin.token, it->second.token) || rejoin.players != it->second.players) {
        return refuse(HelloOutcome::Refused);
    }
    PlayerSession& s = it->second;
    // The new stream's address replaces the old one, so the datagram hello must come from there.
    s.address = from;
    s.stream = true;
    s.held = false;
    // Read and cleared by takeReturn.
    s.returned = true;
    // A dedicated server's host that dropped is its host again, if nobody took over.
    if (!hostOwnsServer() && hostId_ < 0) {
        hostId_ = s.clientId;
    }
    return {HelloOutcome::Accepted, s.clientId, isHost(s.clientId), s.token};
}

PlayerGate::Verdict PlayerSessions::admitDatagram(const PayloadCodec::Hello& hello,
                                                  const QHostAddress& from) {
    // The requested id must have its stream up and no datagram yet, be of the same kind (watcher
    // or player) and come from the stream's address; TolerantConversion lets an IPv4-mapped IPv6
    // address equal its IPv4 form.
    const auto it = sessions_.find(hello.requestedId);
    if (it == sessions_.end() || !it->second.stream || it->second.datagram ||
        it->second.watcher != (hello.players == 0) ||
        !it->second.address.isEqual(from, QHostAddress::TolerantConversion)) {
        return refuse(HelloOutcome::Refused);
    }
    // The password is asked again on this channel.
    if (rules_.usePassword && hello.password != rules_.password) {
        return refuse(HelloOutcome::WrongPassword);
    }
    it->second.datagram = true;
    return {HelloOutcome::Accepted, hello.requestedId, isHost(hello.requestedId), {}};
}

void PlayerSessions::left(GameChannel channel, int clientId) {
    const auto it = sessions_.find(clientId);
    if (it == sessions_.end()) {
        return;
    }
    PlayerSession& s = it->second;
    (channel == GameChannel::Stream ? s.stream : s.datagram) = false;
    // Only the stream's loss clears the host, which lets a dedicated server pick a new one.
    if (channel == GameChannel::Stream && isHost(clientId)) {
        hostId_ = -1;
    }
    // A held session stays, and with it its id and its players in playerCount.
    if (!s.stream && !s.datagram && !s.held) {
        sessions_.erase(it);
    }
}

bool PlayerSessions::hold(int clientId) {
    const auto it = sessions_.find(clientId);
    if (it == sessions_.end()) {
        return false;
    }
    // Any existing session can be held, whether or not its channels are still up.
    it->second.held = true;
    return true;
}

void PlayerSessions::release(int clientId) {
    const auto it = sessions_.find(clientId);
    if (it == sessions_.end() || !it->second.held) {
        return;
    }
    it->second.held = false;
    // With a channel still up, the later left call erases the session.
    if (!it->second.stream && !it->second.datagram) {
        sessions_.erase(it);
    }
}

QList<int> PlayerSessions::heldIds() const {
    return idsWhere([](const PlayerSession& s) { return s.held; });
}

bool PlayerSessions::takeReturn(int clientId) {
    const auto it = sessions_.find(clientId);
    // std::exchange returns the old flag and clears it, so each rejoin yields true once.
    return it != sessions_.end() && std::exchange(it->second.returned, false);
}

int PlayerSessions::playerCount() const {
    // Each seat counts as one player, and a session's players count while its stream is up or it
    // is held.
    int count = static_cast<int>(seats_.size());
    for (const auto& [id, s] : sessions_) {
        count += (s.stream || s.held) ? s.players : 0;
    }
    return count;
}

QList<int> PlayerSessions::clientIds() const {
    return idsWhere([](const PlayerSession& s) { return s.stream; });
}

template <typename Keep>
QList<int> PlayerSessions::idsWhere(Keep keep) const {
    QList<int> ids;
    for (const auto& [id, s] : sessions_) {
        if (keep(s)) {
            ids << id;
        }
    }
    return ids;
}

bool PlayerSessions::isWatcher(int clientId) const {
    const PlayerSession* s = find(clientId);
    return s != nullptr && s->watcher;
}

int PlayerSessions::watcherCount() const {
    // Every watcher session counts, whatever its channels.
    return static_cast<int>(idsWhere([](const PlayerSession& s) { return s.watcher; }).size());
}

void PlayerSessions::nameWatcher(int clientId, const QString& name) {
    const auto it = sessions_.find(clientId);
    // Ignored for player sessions and unknown ids.
    if (it != sessions_.end() && it->second.watcher) {
        it->second.name = name;
    }
}

const PlayerSession* PlayerSessions::find(int clientId) const {
    const auto it = sessions_.find(clientId);
    return it == sessions_.end() ? nullptr : &it->second;
}

bool PlayerSessions::taken(int clientId) const {
    // An id is taken by any session, whatever its state, or by a computer seat.
    return sessions_.count(clientId) > 0 || seats_.contains(clientId);
}
