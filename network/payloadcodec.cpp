/*
 * Turns each message kind's fields into a space-separated text payload and back. Build functions
 * write tokens in a fixed order. Parse functions split on single spaces, keep empty tokens, and
 * read missing or malformed numbers as 0 and missing text as empty. Game messages always yield a
 * value, while the discovery, registration and invite messages return nullopt when the shape, a
 * nonce, a code or an endpoint does not check out. Announcements and server info carry a SHA-1
 * digest over their fields and kSharedSecret, and move messages can carry key counters as one
 * letter per residue.
 */
#include "payloadcodec.h"

#include <QCryptographicHash>
#include <algorithm>
#include <limits>

#include "game/gameblock.h"
#include "network/endpoint.h"

namespace PayloadCodec {

namespace {

const QChar kSpace(u' ');

char16_t unit(QChar c) {
    return c.unicode();
}
char16_t unit(QLatin1Char c) {
    return c.unicode();
}

// Accepts an optional minus followed by decimal digits only; anything else, including an empty
// token, a lone minus, a leading plus or a space, gives 0. The running bound of INT_MAX + 1 lets
// -2147483648 through, while 2147483648 without a minus is caught after the sign is applied and
// also gives 0.
template <typename View>
int parseDecimal(View token) {
    qsizetype i = 0;
    bool negative = false;
    if (token.size() > 0 && unit(token[0]) == u'-') {
        negative = true;
        i = 1;
    }
    if (i == token.size()) {
        return 0;
    }
    qint64 value = 0;
    for (; i < token.size(); ++i) {
        const char16_t c = unit(token[i]);
        if (c < u'0' || c > u'9') {
            return 0;
        }
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1) {
            return 0;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(value);
}

// Out-of-range indexes give an empty string, 0 or false, so short payloads never read past the
// list.
QString tokenAt(const QStringList& list, qsizetype index) {
    return index >= 0 && index < list.size() ? list[index] : QString();
}

int intAt(const QStringList& list, qsizetype index) {
    return index >= 0 && index < list.size() ? toInt(list[index]) : 0;
}

bool boolAt(const QStringList& list, qsizetype index) {
    return index >= 0 && index < list.size() && isTrue(list[index]);
}

// Builders use this so lists shorter than the slot count are padded with the fallback.
template <typename T>
T valueAt(const QList<T>& list, qsizetype index, T fallback) {
    return index >= 0 && index < list.size() ? list[index] : fallback;
}

// The separator goes only between numbers, so an empty out gets no leading one.
void appendInt(QString& out, int value, QChar separator = kSpace) {
    if (!out.isEmpty()) {
        out += separator;
    }
    out += QString::number(value);
}

QString joinInts(const QList<int>& values, QChar separator = kSpace) {
    QString out;
    for (int v : values) {
        appendInt(out, v, separator);
    }
    return out;
}

}  // namespace

// Uses parseDecimal's rules: "12" gives 12, while "1x" and "" give 0, so a 0 cannot be told apart
// from a bad token.
int toInt(QStringView token) {
    return parseDecimal(token);
}

int toInt(QLatin1StringView token) {
    return parseDecimal(token);
}

QString boolText(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// Only exactly "T" is true; "t", "TRUE" and an empty token are false.
bool isTrue(QStringView token) {
    return token == u"T";
}

// An empty payload gives one empty token, and a double space gives an empty token between, so
// token positions stay fixed.
QStringList tokens(const QString& payload) {
    return payload.split(kSpace, Qt::KeepEmptyParts);
}

QString joinFrom(const QStringList& list, qsizetype from) {
    QString out;
    for (qsizetype i = from; i < list.size(); ++i) {
        if (i > from) {
            out += kSpace;
        }
        out += list[i];
    }
    return out;
}

// Lowercase hexadecimal of the SHA-1 of the UTF-8 bytes.
QString sha1Hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The fields are concatenated without separators, in the same order that parseAnnouncement
// re-hashes them from its tokens.
QString announcementDigest(const QString& version, int port, bool ranked, const QString& time) {
    return sha1Hex(version + QString::number(port) + boolText(ranked) + time +
                   QLatin1String(kSharedSecret));
}

// parseServerInfo rebuilds this string from its tokens in the same order, with the name rejoined
// by single spaces.
QString serverInfoDigest(const QString& version, bool ranked, int players, int maxPlayers,
                         bool hasPassword, const QString& name) {
    return sha1Hex(version + boolText(ranked) + QString::number(players) +
                   QString::number(maxPlayers) + boolText(hasPassword) + name +
                   QLatin1String(kSharedSecret));
}

// The password comes last, so it may contain spaces; an empty one leaves a trailing space, which
// parseHello reads back as empty.
QString buildHello(int requestedId, int players, int hostKey, const QString& password) {
    return QString::number(requestedId) + kSpace + QString::number(players) + kSpace +
           QString::number(hostKey) + kSpace + password;
}

Hello parseHello(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), intAt(t, 1), intAt(t, 2), joinFrom(t, 3)};
}

QString buildRejoin(const Rejoin& rejoin) {
    return QString::number(rejoin.clientId) + kSpace + QString::number(rejoin.players) + kSpace +
           rejoin.token;
}

Rejoin parseRejoin(const QString& payload) {
    const QStringList t = tokens(payload);
    const QString token = t.value(2);
    // The token survives only in a payload of exactly three tokens; any extra token empties it.
    return {intAt(t, 0), intAt(t, 1), t.size() == 3 && isSeatToken(token) ? token : QString()};
}

// Exactly 32 characters from 0-9 and lowercase a-f; uppercase hexadecimal fails.
bool isSeatToken(const QString& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString parseSeatToken(const QString& payload) {
    return isSeatToken(payload) ? payload : QString();
}

QString buildReplayPiece(const ReplayPiece& piece) {
    return QString::number(piece.index) + kSpace + QString::number(piece.count) + kSpace +
           QString::fromLatin1(piece.data.toBase64());
}

ReplayPiece parseReplayPiece(const QString& payload) {
    const QStringList t = tokens(payload);
    const QByteArray text = t.value(2).toLatin1();
    // Any invalid Base64 character fails the decoding instead of being skipped.
    const auto data = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const int index = intAt(t, 0);
    const int count = intAt(t, 1);
    // A rejected piece comes back default-constructed: a wrong token count, bad Base64, more than
    // kReplayPieceBytes of data, or an index outside 0 to count - 1. That last test also rejects a
    // count of 0 or below.
    if (t.size() != 3 || !data || data.decoded.size() > kReplayPieceBytes || index < 0 ||
        index >= count) {
        return {};
    }
    return {index, count, data.decoded};
}

QString buildHelloReply(int clientId, bool isHost) {
    return QString::number(clientId) + kSpace + boolText(isHost);
}

HelloReply parseHelloReply(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), boolAt(t, 1)};
}

QString buildPlayers(const QStringList& names, const QList<int>& colors, const QList<int>& status) {
    QStringList parts;
    // Always kLocalPlayers triples of name, colour and status; a missing colour is written as -1
    // and a missing status as 0.
    for (int i = 0; i < kLocalPlayers; ++i) {
        parts << valueAt(names, i, QString()) << QString::number(valueAt(colors, i, -1))
              << QString::number(valueAt(status, i, 0));
    }
    return parts.join(kSpace);
}

Players parsePlayers(const QString& payload) {
    const QStringList t = tokens(payload);
    Players out;
    for (int i = 0; i < kLocalPlayers; ++i) {
        // Missing triples read as an empty name with 0 for colour and status, not the -1 the
        // builder writes.
        out.names << tokenAt(t, 3 * i);
        out.colors << intAt(t, 3 * i + 1);
        out.status << intAt(t, 3 * i + 2);
    }
    return out;
}

QString buildPlayerList(const QList<int>& connIds, const QStringList& names,
                        const QList<int>& colors, const QList<int>& status) {
    QStringList parts;
    // kPlayerSlots groups of connection id, name, colour and status, with -1 for missing ids and
    // colours.
    for (int i = 0; i < kPlayerSlots; ++i) {
        parts << QString::number(valueAt(connIds, i, -1)) << valueAt(names, i, QString())
              << QString::number(valueAt(colors, i, -1)) << QString::number(valueAt(status, i, 0));
    }
    return parts.join(kSpace);
}

PlayerList parsePlayerList(const QString& payload) {
    const QStringList t = tokens(payload);
    PlayerList out;
    for (int i = 0; i < kPlayerSlots; ++i) {
        out.connIds << intAt(t, 4 * i);
        out.names << tokenAt(t, 4 * i + 1);
        out.colors << intAt(t, 4 * i + 2);
        out.status << intAt(t, 4 * i + 3);
    }
    return out;
}

QString buildChat(int player, const QString& text) {
    return QString::number(player) + kSpace + text;
}

ChatLine parseChat(const QString& payload) {
    const qsizetype space = payload.indexOf(kSpace);
    if (space < 0) {
        return {toInt(payload), QString()};
    }
    // Only the first space splits, so the text keeps its own spaces; a payload without a space is
    // all number and no text.
    return {toInt(QStringView(payload).first(space)), payload.mid(space + 1)};
}

QString buildPingList(const QList<int>& connIds, const QList<int>& pings) {
    QString out;
    // Pairs stop at the shorter list.
    const qsizetype n = std::min(connIds.size(), pings.size());
    for (qsizetype i = 0; i < n; ++i) {
        appendInt(out, connIds[i]);
        appendInt(out, pings[i]);
    }
    return out;
}

PingList parsePingList(const QString& payload) {
    const QStringList t = tokens(payload);
    PingList out;
    // An odd trailing token is ignored.
    for (qsizetype i = 0; i < t.size() / 2; ++i) {
        out.connIds << toInt(t[2 * i]);
        out.pings << toInt(t[2 * i + 1]);
    }
    return out;
}

QString buildGameStart(int clientId, int fieldsizeX, int countDown) {
    return joinInts({clientId, fieldsizeX, countDown});
}

GameStart parseGameStart(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), intAt(t, 1), intAt(t, 2)};
}

QString buildNumber(int value) {
    return QString::number(value);
}

int parseNumber(const QString& payload) {
    return intAt(tokens(payload), 0);
}

QString buildGameState(int fieldsizeX, bool paused, int score, const QString& playtime,
                       const QByteArray& field, const QList<BlockRecord>& blocks) {
    // The field bytes become one UTF-8 token, and each block adds six numbers.
    QString out = QString::number(fieldsizeX) + kSpace + boolText(paused) + kSpace +
                  QString::number(score) + kSpace + playtime + kSpace + QString::fromUtf8(field);
    for (const BlockRecord& b : blocks) {
        for (int v : {b.id, b.colour, b.kind, b.x, b.y, b.rotation}) {
            appendInt(out, v);
        }
    }
    return out;
}

GameState parseGameState(const QString& payload) {
    const QStringList t = tokens(payload);
    GameState out;
    out.fieldsizeX = intAt(t, 0);
    out.paused = boolAt(t, 1);
    out.score = intAt(t, 2);
    out.playtime = tokenAt(t, 3);
    out.field = tokenAt(t, 4).toUtf8();
    // Only whole six-number records after the five header tokens are read; a partial trailing
    // record is dropped.
    const qsizetype records = t.size() > 5 ? (t.size() - 5) / 6 : 0;
    out.blocks.reserve(records);
    for (qsizetype i = 0; i < records; ++i) {
        const qsizetype at = 5 + 6 * i;
        out.blocks.append({toInt(t[at]), toInt(t[at + 1]), toInt(t[at + 2]), toInt(t[at + 3]),
                           toInt(t[at + 4]), toInt(t[at + 5])});
    }
    return out;
}

QString buildInput(const QList<int>& keys) {
    return joinInts(keys);
}

QList<int> parseInput(const QString& payload) {
    QList<int> out;
    if (payload.isEmpty()) {
        return out;  // the empty list, not one key read as 0
    }
    const QStringList t = tokens(payload);
    out.reserve(t.size());
    for (const QString& token : t) {
        out << toInt(token);
    }
    return out;
}

QString buildNewBlock(const BlockRecord& b) {
    return joinInts({b.id, b.colour, b.kind, b.x, b.y, b.rotation});
}

BlockRecord parseNewBlock(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), intAt(t, 1), intAt(t, 2), intAt(t, 3), intAt(t, 4), intAt(t, 5)};
}

namespace {

QString joinMoves(const QList<MoveRecord>& moves) {
    QString out;
    for (const MoveRecord& m : moves) {
        for (int v : {m.id, m.x, m.y, m.rotation}) {
            appendInt(out, v);
        }
    }
    return out;
}

QList<MoveRecord> movesFrom(const QStringList& t, qsizetype count) {
    QList<MoveRecord> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        out.append(
            {toInt(t[4 * i]), toInt(t[4 * i + 1]), toInt(t[4 * i + 2]), toInt(t[4 * i + 3])});
    }
    return out;
}

// A residue modulo kEchoWrap, also of negative counts.
int wrapped(int value) {
    // Adding kEchoWrap after the first remainder turns C++'s negative remainders positive: -1
    // gives kEchoWrap - 1.
    return ((value % kEchoWrap) + kEchoWrap) % kEchoWrap;
}

// Residues below 26 become A to Z and the next 26 become a to z; echoValue reverses this.
QChar echoLetter(int residue) {
    return QChar(residue < 26 ? 'A' + residue : 'a' + residue - 26);
}

// The residue a letter stands for, -1 for any other character.
int echoValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') {
        return u - 'A';
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 26;
    }
    return -1;
}

QString echoLetters(const KeyInput& counters) {
    QString out;
    for (int v : counters.toList()) {
        out += echoLetter(wrapped(v));
    }
    // Trailing residues of 0 are dropped but at least one letter stays, so counters that are all
    // at 0 give "A".
    while (out.size() > 1 && out.back() == QLatin1Char('A')) {
        out.chop(1);
    }
    return out;
}

// Letters beyond the ten counters are ignored, other characters count as 0.
KeyInput echoCounters(QStringView letters) {
    QList<int> residues;
    for (QChar c : letters.first(std::min<qsizetype>(letters.size(), kLocalPlayers * kKeySlots))) {
        residues << std::max(echoValue(c), 0);
    }
    return KeyInput::fromList(residues);
}

}  // namespace

QString buildMoves(const QList<MoveRecord>& moves, int activeA, int activeB,
                   const std::optional<KeyInput>& keysDone) {
    // With no moved block this starts with a space: the receiver counts on
    // the empty first token.
    QString out = joinMoves(moves);
    // The counters, when given, sit between the moves and the two active ids.
    if (keysDone) {
        out += kSpace + echoLetters(*keysDone);
    }
    return out + kSpace + QString::number(activeA) + kSpace + QString::number(activeB);
}

Moves parseMoves(const QString& payload) {
    const QStringList t = tokens(payload);
    Moves out;
    const qsizetype n = t.size();
    // A move token is a number: one of letters before the active ids is the
    // counters carried out.
    qsizetype groups = n >= 2 ? n - 2 : 0;
    // Trace: " 3 7" splits into an empty token, 3 and 7, so n is 3, no counters are found and one
    // token gives zero moves. "1 2 3 0 BC 5 6" has BC at n - 3, which leaves four tokens, one
    // move, and active ids 5 and 6.
    if (n >= 3 && !t[n - 3].isEmpty() && echoValue(t[n - 3].front()) >= 0) {
        out.keysDone = echoCounters(t[n - 3]);
        groups = n - 3;
    }
    out.moves = movesFrom(t, groups / 4);
    // With a single token the first active id is read from index -1, which gives 0.
    out.activeIds = {intAt(t, n - 2), intAt(t, n - 1)};
    return out;
}

// For each slot, gives the largest count not above the sent one whose residue is the echoed one;
// behind is how far sent runs ahead, modulo kEchoWrap. When the residue equals wrapped(s), behind
// is 0 and the result is s itself.
KeyInput carriedOut(const KeyInput& residues, const KeyInput& sent) {
    KeyInput out;
    for (int local = 0; local < kLocalPlayers; ++local) {
        for (int k = 0; k < kKeySlots; ++k) {
            const int s = sent[local][std::size_t(k)];
            const int behind = wrapped(s - residues[local][std::size_t(k)]);
            out[local][std::size_t(k)] = s - behind;
        }
    }
    return out;
}

QString buildMerges(const QList<MoveRecord>& merges) {
    return joinMoves(merges);
}

QList<MoveRecord> parseMerges(const QString& payload) {
    const QStringList t = tokens(payload);
    // Four numbers per merge; leftover tokens are ignored.
    return movesFrom(t, t.size() / 4);
}

QString buildPause(int clientId, int countDown) {
    return joinInts({clientId, countDown});
}

Pause parsePause(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), intAt(t, 1)};
}

QString buildGameOver(int score, int lines, const QString& playtime) {
    return joinInts({score, lines}) + kSpace + playtime;
}

GameOver parseGameOver(const QString& payload) {
    const QStringList t = tokens(payload);
    return {intAt(t, 0), intAt(t, 1), tokenAt(t, 2)};
}

// This comes to six tokens only when the version holds exactly one space, since parseAnnouncement
// reads the version from the first two tokens.
QString buildAnnouncement(const QString& version, int port, bool ranked, const QString& time) {
    return version + kSpace + QString::number(port) + kSpace + boolText(ranked) + kSpace + time +
           kSpace + announcementDigest(version, port, ranked, time);
}

Announcement parseAnnouncement(const QString& payload) {
    const QStringList t = tokens(payload);
    Announcement out;
    out.version = tokenAt(t, 0) + kSpace + tokenAt(t, 1);
    out.port = intAt(t, 2);
    out.ranked = boolAt(t, 3);
    out.time = tokenAt(t, 4);
    // The digest covers the port as written, so a port token that is no number
    // cannot pass.
    out.digestValid = t.size() == 6 && sha1Hex(out.version + t[2] + t[3] + t[4] +
                                               QLatin1String(kSharedSecret)) == t[5];
    return out;
}

QString buildServerList(const QStringList& entries) {
    return entries.join(kSpace);
}

QStringList parseServerList(const QString& payload) {
    const QStringList t = tokens(payload);
    // An empty payload means no servers; other entries, even empty ones from double spaces, are
    // passed on as they are.
    if (t.isEmpty() || t[0].isEmpty()) {
        return {};
    }
    return t;
}

QString buildServerInfo(const QString& version, bool ranked, int players, int maxPlayers,
                        bool hasPassword, const QString& name) {
    return version + kSpace + boolText(ranked) + kSpace + QString::number(players) + kSpace +
           QString::number(maxPlayers) + kSpace + boolText(hasPassword) + kSpace + name + kSpace +
           serverInfoDigest(version, ranked, players, maxPlayers, hasPassword, name);
}

QString withWatchers(const QString& serverInfo, int watchers) {
    // A negative count is written as W0.
    return serverInfo + kSpace + QLatin1Char('W') + QString::number(std::max(0, watchers));
}

std::optional<ServerInfo> parseServerInfo(const QString& payload) {
    QStringList t = tokens(payload);
    // The watchers follow the digest, which is hexadecimal and never starts with W.
    int watchers = 0;
    // The W token is at most four characters, W and up to three digits. A longer one is not
    // stripped and then fails the digest check. A W token that does not read as a non-negative
    // number rejects the whole payload.
    if (!t.isEmpty() && t.last().size() > 1 && t.last().size() <= 4 &&
        t.last().startsWith(QLatin1Char('W'))) {
        bool ok = false;
        watchers = t.last().mid(1).toInt(&ok);
        if (!ok || watchers < 0) {
            return std::nullopt;
        }
        t.removeLast();
    }
    // At least eight tokens must remain: two for the version, four flags and numbers, one or more
    // for the name, and the digest.
    if (t.size() <= 7) {
        return std::nullopt;
    }
    QString name = t[6];
    for (qsizetype i = 7; i < t.size() - 1; ++i) {
        name += kSpace;
        name += t[i];
    }
    const QString version = t[0] + kSpace + t[1];
    // Recomputed over the tokens as written, not over re-formatted numbers.
    const QString digest =
        sha1Hex(version + t[2] + t[3] + t[4] + t[5] + name + QLatin1String(kSharedSecret));
    if (digest != t.last()) {
        return std::nullopt;
    }
    return ServerInfo{version,      isTrue(t[2]), toInt(t[3]), toInt(t[4]),
                      isTrue(t[5]), name,         watchers};
}

QString buildInfoRequest(const QString& nonce, bool watchers) {
    const QString request = QLatin1String(watchers ? kWatchedInfoRequest : kInfoRequest);
    // The nonce, when given, becomes the second token, where parseInfoRequestNonce looks for it.
    return nonce.isEmpty() ? request : request + kSpace + nonce;
}

bool asksForWatchers(const QString& payload) {
    // Testing for the prefix with its following space keeps a longer request word from matching.
    return payload == QLatin1String(kWatchedInfoRequest) ||
           payload.startsWith(QLatin1String(kWatchedInfoRequest) + kSpace);
}

QString parseInfoRequestNonce(const QString& payload) {
    const QStringList t = tokens(payload);
    // Either request word is accepted; the nonce must be exactly the second of two tokens and pass
    // InviteCode::isNonce, or else it is empty.
    return t.size() == 2 && InviteCode::isNonce(t[1]) ? t[1] : QString();
}

QString withProof(const QString& serverInfo, const QString& code, const QString& nonce) {
    // The proof covers the whole server info as given, including any watcher count already
    // appended, and provenServerInfo splits it off again at the last space.
    return serverInfo + kSpace + InviteCode::proof(code, nonce, serverInfo);
}

std::optional<QString> provenServerInfo(const QString& payload, const QString& code,
                                        const QString& nonce) {
    const qsizetype space = payload.lastIndexOf(kSpace);
    if (space < 0) {
        return std::nullopt;
    }
    const QString content = payload.left(space);
    // The text before the proof is returned only when the proof recomputed from the code, the
    // nonce and that text matches.
    if (payload.mid(space + 1) != InviteCode::proof(code, nonce, content)) {
        return std::nullopt;
    }
    return content;
}

namespace {

// Writes the enumerator's underlying value as one Latin-1 character; reachAt reads "T" as Yes, "F"
// as No, and anything else, a missing token included, as Unknown.
QString reachText(Reach r) {
    return QString(QChar::fromLatin1(static_cast<char>(r)));
}

Reach reachAt(const QStringList& t, qsizetype index) {
    const QString token = tokenAt(t, index);
    if (token == u"T") {
        return Reach::Yes;
    }
    return token == u"F" ? Reach::No : Reach::Unknown;
}

// A registration token: 16 hexadecimal digits, as a nonce.
bool isToken(QStringView token) {
    return InviteCode::isNonce(token);
}

bool isCode(QStringView token) {
    // Only the canonical spelling passes: InviteCode::parse must return the token unchanged, at
    // kLength characters.
    return token.size() == InviteCode::kLength && InviteCode::parse(token.toString()) == token;
}

}  // namespace

QString buildRegistration(const Registration& r) {
    // Online is written as O or X, and an empty token as "-".
    QString out = QString::number(r.port) + kSpace + (r.online ? u'O' : u'X') + kSpace +
                  (r.token.isEmpty() ? QStringLiteral("-") : r.token);
    // A relay pair is written only when both endpoints are set; otherwise a lone R stands for
    // takesRelay.
    if (!r.relayStream.isEmpty() && !r.relayDatagram.isEmpty()) {
        out += kSpace + r.relayStream + kSpace + r.relayDatagram;
    } else if (r.takesRelay) {
        out += kSpace + u'R';
    }
    return out;
}

Registration parseRegistration(const QString& payload) {
    const QStringList t = tokens(payload);
    const QString token = tokenAt(t, 2);
    // Anything but X, a missing token included, reads as online; a token that fails isToken, such
    // as "-", reads as empty.
    Registration r{intAt(t, 0), tokenAt(t, 1) != u"X", isToken(token) ? token : QString(), {}, {},
                   false};
    const std::optional<Endpoint> stream = Endpoint::parse(tokenAt(t, 3));
    const std::optional<Endpoint> datagram = Endpoint::parse(tokenAt(t, 4));
    if (stream && datagram) {
        r.relayStream = stream->text();
        r.relayDatagram = datagram->text();
    }
    // A valid relay pair implies takesRelay, as does R in the fourth token.
    r.takesRelay = (stream && datagram) || tokenAt(t, 3) == u"R";
    return r;
}

QString buildRegistrationAnswer(const RegistrationAnswer& a) {
    return QStringList{a.code,
                       a.token,
                       a.address,
                       QString::number(a.port),
                       reachText(a.stream),
                       reachText(a.datagram)}
               .join(kSpace) +
           (a.relay.isEmpty() ? QString()
                              : kSpace + a.relay + kSpace + a.relayUser + kSpace + a.relayPassword);
}

std::optional<RegistrationAnswer> parseRegistrationAnswer(const QString& payload) {
    const QStringList t = tokens(payload);
    // Six tokens, or nine with relay details; the code and the token must both check out or
    // nothing is returned.
    if ((t.size() != 6 && t.size() != 9) || !isCode(t[0]) || !isToken(t[1])) {
        return std::nullopt;
    }
    RegistrationAnswer a{t[0], t[1], t[2], toInt(t[3]), reachAt(t, 4), reachAt(t, 5), {}, {}, {}};
    // Nine tokens whose relay endpoint fails to parse or whose credentials are empty still give an
    // answer, only without the relay.
    if (t.size() == 9 && Endpoint::parse(t[6]) && !t[7].isEmpty() && !t[8].isEmpty()) {
        a.relay = t[6];
        a.relayUser = t[7];
        a.relayPassword = t[8];
    }
    return a;
}

namespace {

// 0 for a token left out, -1 for one that is no port.
int optionalPort(const QStringList& t, qsizetype at) {
    if (t.size() <= at) {
        return 0;
    }
    bool ok = false;
    // toInt rejects text that is not a number, and ports outside 1 to 65535 count as invalid.
    const int port = t[at].toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : -1;
}

}  // namespace

QString buildInviteQuery(const InviteQuery& q) {
    const QString both = q.code + kSpace + q.nonce;
    return q.port > 0 ? both + kSpace + QString::number(q.port) : both;
}

std::optional<InviteQuery> parseInviteQuery(const QString& payload) {
    const QStringList t = tokens(payload);
    const int port = optionalPort(t, 2);
    // Two or three tokens: a canonical code, a nonce, and an optional port that must be valid when
    // present.
    if (t.size() < 2 || t.size() > 3 || !isCode(t[0]) || !InviteCode::isNonce(t[1]) || port < 0) {
        return std::nullopt;
    }
    return InviteQuery{t[0], t[1], port};
}

QString buildInviteAnswer(const InviteAnswer& a) {
    QStringList t{a.nonce,
                  a.code,
                  boolText(a.found),
                  reachText(a.stream),
                  reachText(a.datagram),
                  a.observed.isEmpty() ? QStringLiteral("-") : a.observed};
    // Endpoints beyond kMaxEndpoints are not sent.
    t += a.endpoints.mid(0, kMaxEndpoints);
    return t.join(kSpace);
}

std::optional<InviteAnswer> parseInviteAnswer(const QString& payload) {
    const QStringList t = tokens(payload);
    if (t.size() < 6 || !InviteCode::isNonce(t[0]) || !isCode(t[1])) {
        return std::nullopt;
    }
    InviteAnswer a{t[0], t[1], isTrue(t[2]), reachAt(t, 3), reachAt(t, 4), t[5], {}};
    // Empty tokens are skipped and at most kMaxEndpoints are kept; an answer that did not find the
    // code keeps none.
    for (qsizetype i = 6; i < t.size() && a.endpoints.size() < kMaxEndpoints; ++i) {
        if (!t[i].isEmpty()) {
            a.endpoints.append(t[i]);
        }
    }
    if (!a.found) {
        a.endpoints.clear();
    }
    return a;
}

QString buildJoinerNotice(const JoinerNotice& n) {
    return n.nonce + kSpace + n.endpoint;
}

std::optional<JoinerNotice> parseJoinerNotice(const QString& payload) {
    const QStringList t = tokens(payload);
    // Exactly a nonce and an endpoint that Endpoint::parse accepts.
    if (t.size() != 2 || !InviteCode::isNonce(t[0]) || !Endpoint::parse(t[1])) {
        return std::nullopt;
    }
    return JoinerNotice{t[0], t[1]};
}

QString buildJoinerReady(const JoinerReady& r) {
    return r.port > 0 ? r.nonce + kSpace + QString::number(r.port) : r.nonce;
}

std::optional<JoinerReady> parseJoinerReady(const QString& payload) {
    const QStringList t = tokens(payload);
    const int port = optionalPort(t, 1);
    // One or two tokens with the nonce first; a port, when given, must lie between 1 and 65535.
    if (t.isEmpty() || t.size() > 2 || !InviteCode::isNonce(t[0]) || port < 0) {
        return std::nullopt;
    }
    return JoinerReady{t[0], port};
}

}  // namespace PayloadCodec
