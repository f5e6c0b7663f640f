/*
 * Encodes and decodes the replay format described in the header: Writer gathers records tick by
 * tick and prepends the header in finish, while read checks a whole file and Steps walks its
 * records one at a time. Cursor holds the low-level reading; its first failure sticks and turns
 * every later read into 0, so parsers read on and check ok() once. Key counters travel as changes
 * against each slot's last recorded counters, which both Writer and Steps reset on join, leave,
 * away and back in the same way. store and storedName name kept files by time and score and read
 * those names back.
 */
#include "replayfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <limits>

#include "gamefield.h"
#include "gamesimulation.h"

namespace ReplayFile {

namespace {

constexpr char kMagic[] = "QRPL";
// store() names a file after this reading of its time.
constexpr char kStoredWhen[] = "yyyy-MM-dd-HHmm";
// Colour and spawn row are bounded when read so that a damaged seat cannot name values the game
// lacks.
constexpr int kMaxColour = GameBlock::kColours - 1;
constexpr int kMaxRow = GameSimulation::kSpawnRow;
// Beyond any int counter: a change this large is damage either way.
constexpr qint64 kBigChange = qint64(1) << 33;
constexpr qint64 kMaxMs = qint64(1) << 40;  // 35 years

// The values are the tag bytes of the header's layout; kKeys is the high bit, with gap and slot
// bits below it.
enum Tag : quint8 {
    kQuiet = 0x01,
    kBegin = 0x02,
    kPause = 0x03,
    kResume = 0x04,
    kJoin = 0x05,
    kLeave = 0x06,
    kEnd = 0x07,
    kAway = 0x08,
    kBack = 0x09,
    kKeys = 0x80,
};
constexpr int kLongGap = 7;      // the gap of a key tick that needs a varint
constexpr quint8 kByOne = 0x20;  // every key of the slot's byte rose by one

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 is written as
// 0xAC 0x02.
void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Zigzag moves the sign into bit 0, so -1 becomes 1, 1 becomes 2 and -2 becomes 3, and small
// changes either way fit in one byte.
void putSigned(QByteArray& out, qint64 v) {
    putVarint(out, (quint64(v) << 1) ^ quint64(v >> 63));
}

void putText(QByteArray& out, const QString& text) {
    // Cut on a character boundary, so the reader takes back what it was given.
    QString kept = text;
    // Cursor::text refuses lengths above kMaxTextBytes, so longer text would make the whole file
    // unreadable.
    while (kept.toUtf8().size() > kMaxTextBytes) {
        kept.chop(1);
    }
    const QByteArray utf8 = kept.toUtf8();
    putVarint(out, quint64(utf8.size()));
    out.append(utf8);
}

// Reads from a byte array; the first failure sticks and every later read
// gives 0.
class Cursor {
public:
    // base: where bytes start in the file, for the messages.
    Cursor(const QByteArray& bytes, qsizetype pos, qsizetype base = 0)
        : bytes_(bytes), pos_(pos), base_(base) {}

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    qsizetype pos() const { return pos_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // Only the first failure is kept; base_ shifts the position so that errors from Steps name a
    // byte of the whole file.
    void fail(const QString& why) {
        if (error_.isEmpty()) {
            error_ = QStringLiteral("%1 at byte %2").arg(why).arg(base_ + pos_);
        }
    }

    // After a failure it does not advance, so callers may read on without checking.
    quint8 byte() {
        if (!ok() || atEnd()) {
            fail(QStringLiteral("file ends early"));
            return 0;
        }
        return quint8(bytes_[pos_++]);
    }
    // At most ten bytes cover 64 bits. A failed byte() returns 0, which has no continuation bit
    // and ends the loop, and the value is then dropped.
    quint64 varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                return ok() ? v : 0;
            }
        }
        fail(QStringLiteral("number too long"));
        return 0;
    }
    qint64 signedValue() {
        const quint64 z = varint();
        // This reverses putSigned: 3 gives 1 ^ -1, which is -2.
        return qint64(z >> 1) ^ -qint64(z & 1);
    }
    // A clock reading: far beyond any game, but never so far that play
    // times summed from them overflow.
    qint64 ms() {
        const qint64 v = signedValue();
        if (v < -kMaxMs || v > kMaxMs) {
            fail(QStringLiteral("time out of range"));
            return 0;
        }
        return v;
    }
    // A varint no greater than max.
    int bounded(quint64 max, const char* what) {
        // The int cast holds because each caller passes a max within int.
        const quint64 v = varint();
        if (v > max) {
            fail(QStringLiteral("%1 out of range").arg(QLatin1String(what)));
            return 0;
        }
        return int(v);
    }
    QString text() {
        const int n = bounded(kMaxTextBytes, "text length");
        // It checks that the bytes remain before copying them, so a length that runs past the end
        // fails instead of reading beyond it.
        if (!ok() || bytes_.size() - pos_ < n) {
            fail(QStringLiteral("file ends early"));
            return {};
        }
        const QString s = QString::fromUtf8(bytes_.constData() + pos_, n);
        pos_ += n;
        return s;
    }

private:
    const QByteArray& bytes_;
    qsizetype pos_;
    qsizetype base_;
    QString error_;
};

// Fields are read in putSeat's order. After a failure the cursor yields zeros, and the caller sees
// the error through ok(). withRow is true only for starting seats.
Seat readSeat(Cursor& in, int columns, bool withRow) {
    Seat s;
    s.slot = in.byte();
    if (s.slot >= kSlots) {
        in.fail(QStringLiteral("slot out of range"));
    }
    s.name = in.text();
    s.colour = in.bounded(kMaxColour, "colour");
    s.spawnColumn = in.bounded(quint64(columns - 1), "spawn column");
    s.spawnRow = withRow ? in.bounded(kMaxRow, "spawn row") : 0;
    const quint8 computer = in.byte();
    if (computer > 1) {
        in.fail(QStringLiteral("bad computer flag"));
    }
    s.computer = computer == 1;
    return s;
}

void putSeat(QByteArray& out, const Seat& s, bool withRow) {
    out.append(char(s.slot));
    putText(out, s.name);
    putVarint(out, quint64(s.colour));
    putVarint(out, quint64(s.spawnColumn));
    if (withRow) {
        putVarint(out, quint64(s.spawnRow));
    }
    out.append(char(s.computer ? 1 : 0));
}

}  // namespace

// --- reading ------------------------------------------------------------------

Steps::Steps(const Replay& replay) : Steps(replay.records, replay.columns, 0) {}

Steps::Steps(const QByteArray& records, int columns, qsizetype base)
    : records_(records), columns_(columns), base_(base) {}

bool Steps::next(Step& step) {
    if (!error_.isEmpty() || pos_ >= records_.size()) {
        return false;
    }
    Cursor in(records_, pos_, base_);
    step = Step{};
    const quint8 tag = in.byte();
    // A key record needs the high bit and at least one slot bit; a bare 0x80 falls through to
    // unknown record.
    if ((tag & kKeys) && (tag & 0x0f)) {
        step.kind = Step::Kind::Keys;
        // For example, tag 0xB5 gives gap 3 and changed slots 0 and 2.
        const int gap = (tag >> 4) & 0x07;
        step.value = gap < kLongGap ? gap : qint64(in.bounded(quint64(kMaxTicks), "ticks"));
        step.changed = tag & 0x0f;
        for (int slot = 0; slot < kSlots && in.ok(); ++slot) {
            if (!(step.changed & (1 << slot))) {
                continue;
            }
            const quint8 keys = in.byte();
            // Bit 5 is removed first; the remaining bits must name at least one key and none at or
            // above kKeySlots.
            const int changedKeys = keys & ~kByOne;
            if (changedKeys == 0 || changedKeys >= (1 << kKeySlots)) {
                in.fail(QStringLiteral("bad key bits"));
            }
            for (int k = 0; k < kKeySlots && in.ok(); ++k) {
                if (changedKeys & (1 << k)) {
                    // The clamp keeps the sum inside qint64 whatever the varint held, so the int
                    // range check that follows can judge it.
                    const qint64 change = (keys & kByOne) ? 1 : in.signedValue();
                    const qint64 v =
                        qint64(keys_[slot][k]) + std::clamp(change, -kBigChange, kBigChange);
                    if (v < std::numeric_limits<int>::min() ||
                        v > std::numeric_limits<int>::max()) {
                        in.fail(QStringLiteral("key counter out of range"));
                    }
                    keys_[slot][k] = int(v);
                }
            }
        }
        // Every slot's current counters are handed out, not only those of the changed slots.
        step.keys = keys_;
    } else if (tag == kQuiet) {
        step.kind = Step::Kind::Ticks;
        step.value = qint64(in.bounded(quint64(kMaxTicks), "ticks"));
        // Writer never writes an empty run, so a zero marks damage.
        if (in.ok() && step.value == 0) {
            in.fail(QStringLiteral("empty run of ticks"));
        }
    } else if (tag == kBegin || tag == kPause || tag == kResume) {
        step.kind = tag == kBegin   ? Step::Kind::Begin
                    : tag == kPause ? Step::Kind::Pause
                                    : Step::Kind::Resume;
        step.value = in.ms();
    } else if (tag == kJoin) {
        step.kind = Step::Kind::Join;
        step.seat = readSeat(in, columns_, false);
        // Counters restart from zero as Writer::join does. The modulo keeps the index in the array
        // even when the slot just failed, and that error ends the walk.
        keys_[std::size_t(step.seat.slot % kSlots)] = {};
    } else if (tag == kLeave || tag == kAway || tag == kBack) {
        step.kind = tag == kLeave  ? Step::Kind::Leave
                    : tag == kAway ? Step::Kind::Away
                                   : Step::Kind::Back;
        step.seat.slot = in.byte();
        if (step.seat.slot >= kSlots) {
            in.fail(QStringLiteral("slot out of range"));
        }
        keys_[std::size_t(step.seat.slot % kSlots)] = {};
    } else {
        in.fail(QStringLiteral("unknown record %1").arg(tag));
    }
    if (!in.ok()) {
        error_ = in.error();
        return false;
    }
    // pos_ moves only after a whole record was read, so an error leaves the walk before the
    // damaged record.
    pos_ = in.pos();
    return true;
}

ReadResult read(const QByteArray& bytes) {
    const auto refuse = [](const QString& why) { return ReadResult{std::nullopt, why}; };
    if (bytes.size() > kMaxBytes) {
        return refuse(QStringLiteral("file larger than %1 bytes").arg(kMaxBytes));
    }
    if (!bytes.startsWith(kMagic)) {
        return refuse(QStringLiteral("not a replay file"));
    }
    // Reading starts past the four magic bytes.
    Cursor in(bytes, 4);
    const int version = in.byte();
    if (in.ok() && version != kVersion) {
        return refuse(
            QStringLiteral("replay version %1, this program reads %2").arg(version).arg(kVersion));
    }
    Replay r;
    // The bound comes before the width check, so a huge varint never reaches isValidWidth.
    r.columns = in.bounded(48, "field columns");
    if (in.ok() && !GameField::isValidWidth(r.columns)) {
        in.fail(QStringLiteral("field width %1").arg(r.columns));
    }
    // The seed is read little endian, one byte per shift, as finish writes it.
    for (int i = 0; i < 4; ++i) {
        r.seed |= std::uint32_t(in.byte()) << (8 * i);
    }
    r.ticks = in.bounded(quint64(kMaxTicks), "tick count");
    const int players = in.byte();
    if (players > kSlots) {
        in.fail(QStringLiteral("%1 players").arg(players));
    }
    for (int i = 0; i < players && in.ok(); ++i) {
        r.seats << readSeat(in, r.columns, true);
        // Each seat is compared with all earlier ones, so no two starting seats share a slot.
        for (int j = 0; j < i; ++j) {
            if (r.seats[j].slot == r.seats[i].slot) {
                in.fail(QStringLiteral("slot %1 twice").arg(r.seats[i].slot));
            }
        }
    }
    if (!in.ok()) {
        return refuse(in.error());
    }

    // Walks the records to the end record, counting ticks.
    const qsizetype start = in.pos();
    qint64 ticks = 0;
    Steps walk(bytes.mid(start), r.columns, start);
    Step step;
    // It peeks at the next tag without reading it, so the walk stops just before the end record
    // with pos_ on its tag.
    while (walk.pos_ < walk.records_.size() && quint8(walk.records_[walk.pos_]) != kEnd) {
        if (!walk.next(step)) {
            return refuse(walk.error());
        }
        // A keys record counts its gap plus its own tick: gap 3 adds 4.
        ticks += step.kind == Step::Kind::Ticks  ? step.value
                 : step.kind == Step::Kind::Keys ? step.value + 1
                                                 : 0;
        // The check runs per record, so a file claiming too few ticks is refused as soon as it
        // overshoots.
        if (ticks > r.ticks) {
            return refuse(QStringLiteral("more ticks than the %1 declared").arg(r.ticks));
        }
    }
    const qsizetype end = start + walk.pos_;
    // The walk ran out of bytes without ever seeing the end tag.
    if (end >= bytes.size()) {
        return refuse(QStringLiteral("no end record"));
    }
    if (ticks != r.ticks) {
        return refuse(QStringLiteral("%1 ticks, %2 declared").arg(ticks).arg(r.ticks));
    }
    // The tail starts just past the end tag.
    Cursor tail(bytes, end + 1);
    r.result.score = tail.bounded(quint64(std::numeric_limits<int>::max()), "score");
    r.result.lines = tail.bounded(quint64(std::numeric_limits<int>::max()), "lines");
    r.result.playtime = tail.text();
    r.endMs = tail.ms();
    if (!tail.ok()) {
        return refuse(tail.error());
    }
    // The end record must be last, so any byte after it refuses the file.
    if (!tail.atEnd()) {
        return refuse(QStringLiteral("bytes after the end record"));
    }
    // Records keep neither header nor end record; Steps later walks exactly these bytes.
    r.records = bytes.mid(start, end - start);
    return {std::move(r), {}};
}

// --- writing ------------------------------------------------------------------

Writer::Writer(int columns, std::uint32_t seed, const QList<Seat>& seats)
    : columns_(columns), seed_(seed), seats_(seats) {}

// Pending unchanged ticks become one quiet record before any other record, keeping the order of
// events.
void Writer::flushQuiet() {
    if (quiet_ > 0) {
        records_.append(char(kQuiet));
        putVarint(records_, quint64(quiet_));
        quiet_ = 0;
    }
}

// Each slot is compared with its last recorded counters; a slot given no counters is skipped and
// keeps its old ones.
void Writer::tick(const std::array<std::optional<KeyCounts>, kSlots>& keys) {
    ++ticks_;
    int changed = 0;
    std::array<int, kSlots> keyBits{};
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!keys[slot]) {
            continue;
        }
        for (int k = 0; k < kKeySlots; ++k) {
            if ((*keys[slot])[k] != keys_[slot][k]) {
                keyBits[slot] |= 1 << k;
            }
        }
        changed |= keyBits[slot] ? 1 << slot : 0;
    }
    // Unchanged ticks are only counted; they are written as a gap in the next keys record or by
    // flushQuiet.
    if (changed == 0) {
        ++quiet_;
        return;
    }
    // The gap field holds three bits, so 0 to 6 fit in the tag; 7 and up write 7 and then a
    // varint. For example, quiet_ 3 with slots 0 and 2 changed gives 0xB5.
    const bool longGap = quiet_ >= kLongGap;
    records_.append(char(kKeys | (longGap ? kLongGap : quiet_) << 4 | changed));
    if (longGap) {
        putVarint(records_, quint64(quiet_));
    }
    quiet_ = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!keyBits[slot]) {
            continue;
        }
        bool byOne = true;
        for (int k = 0; k < kKeySlots; ++k) {
            // The subtraction is done in qint64, so counters at the ends of the int range cannot
            // overflow.
            byOne = byOne &&
                    (!(keyBits[slot] & (1 << k)) || qint64((*keys[slot])[k]) - keys_[slot][k] == 1);
        }
        records_.append(char(keyBits[slot] | (byOne ? kByOne : 0)));
        for (int k = 0; k < kKeySlots && !byOne; ++k) {
            if (keyBits[slot] & (1 << k)) {
                putSigned(records_, qint64((*keys[slot])[k]) - keys_[slot][k]);
            }
        }
        // Only changed slots need updating here, since the unchanged ones already match.
        keys_[slot] = *keys[slot];
    }
}

void Writer::begin(qint64 ms) {
    flushQuiet();
    records_.append(char(kBegin));
    putSigned(records_, ms);
}

void Writer::pause(bool paused, qint64 ms) {
    flushQuiet();
    records_.append(char(paused ? kPause : kResume));
    putSigned(records_, ms);
}

// Zero counters make the newcomer's first change count from zero, as Steps does on reading.
void Writer::join(const Seat& seat) {
    flushQuiet();
    records_.append(char(kJoin));
    putSeat(records_, seat, false);
    keys_[std::size_t(seat.slot)] = {};
}

void Writer::leave(int slot) {
    flushQuiet();
    records_.append(char(kLeave));
    records_.append(char(slot));
    keys_[std::size_t(slot)] = {};
}

void Writer::away(int slot, bool away) {
    flushQuiet();
    records_.append(char(away ? kAway : kBack));
    records_.append(char(slot));
    keys_[std::size_t(slot)] = {};
}

// The header is built last, because the tick count is known only now.
QByteArray Writer::finish(const Result& result, qint64 endMs) {
    flushQuiet();
    QByteArray out(kMagic);
    out.append(char(kVersion));
    putVarint(out, quint64(columns_));
    for (int i = 0; i < 4; ++i) {
        out.append(char((seed_ >> (8 * i)) & 0xff));
    }
    putVarint(out, quint64(ticks_));
    out.append(char(seats_.size()));
    for (const Seat& s : seats_) {
        putSeat(out, s, true);
    }
    out.append(records_);
    out.append(char(kEnd));
    // Negative figures are written as 0, since read takes them as unsigned varints.
    putVarint(out, quint64(std::max(result.score, 0)));
    putVarint(out, quint64(std::max(result.lines, 0)));
    putText(out, result.playtime);
    putSigned(out, endMs);
    return out;
}

std::optional<StoredName> storedName(const QString& fileName) {
    // Group 3 matches the -2, -3 suffix that store adds and is ignored; at most nine digits keep
    // the score within int.
    const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d-\\d{4})-score(\\d{1,9})(-\\d+)?\\.qrpl$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // A name that fits the pattern but not the calendar, such as month 13, is refused.
    const QDateTime when = QDateTime::fromString(m.captured(1), QLatin1String(kStoredWhen));
    if (!when.isValid()) {
        return std::nullopt;
    }
    return StoredName{when, m.captured(2).toInt()};
}

QString store(const QString& folder, const QByteArray& bytes, int score, const QDateTime& when,
              QString* error) {
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error) {
            *error = QStringLiteral("cannot create the replay folder %1").arg(folder);
        }
        return {};
    }
    const QString stem =
        QStringLiteral("%1-score%2").arg(when.toString(QLatin1String(kStoredWhen))).arg(score);
    // Two games of one minute with one score still get a file each.
    QString name = stem + QStringLiteral(".qrpl");
    // For example, if name-score500.qrpl exists, the next tried is name-score500-2.qrpl.
    for (int n = 2; dir.exists(name); ++n) {
        name = QStringLiteral("%1-%2.qrpl").arg(stem).arg(n);
    }
    // QSaveFile writes to a temporary file and only commit puts it in place, so a failed write
    // leaves no partial replay.
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) {
            *error = QStringLiteral("cannot keep the replay %1: %2")
                         .arg(file.fileName(), file.errorString());
        }
        return {};
    }
    return file.fileName();
}

}  // namespace ReplayFile
