/*
 * Stores finished games as single text lines in a highscore file and reads them back as ranked
 * lists. line builds a record from the date, score, lines, play time, player count, names,
 * application name, version and a checksum over the game figures; append adds it, and read parses
 * the same layout, keeping only records GameResult accepts. The file lies in the given directory,
 * or the current one when empty, and the clock is injectable for the date field.
 */
#include "highscorefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "game/appinfo.h"
#include "game/playernames.h"

namespace {

// Fields of a line: date score lines playtime count names... "Quadrell" "Beta"
// "0.92" checksum.
constexpr int kCountField = 4;
constexpr int kFirstName = 5;
constexpr int kMinFields = 8;

}  // namespace

HighscoreFile::HighscoreFile(const QString& directory, std::function<QDateTime()> now)
    : path_(QDir(directory.isEmpty() ? QDir::currentPath() : directory)
                .filePath(QLatin1String(Quadrell::kHighscoreFile))),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {}

QString HighscoreFile::replayFolder() const {
    // The replays folder sits next to the highscore file.
    return QFileInfo(path_).dir().filePath(QStringLiteral("replays"));
}

QByteArray HighscoreFile::line(const QDateTime& when, int score, int lines, const QString& playtime,
                               const QStringList& names) {
    QStringList safe;
    for (const QString& name : names) {
        // Each name and the play time are sanitised first, and the checksum is taken over these
        // sanitised values, the same values read passes to GameResult.
        safe.append(PlayerNames::sanitised(name, QStringLiteral("_")));
    }
    const QString time = PlayerNames::sanitisedToken(playtime, kMaxPlaytimeLength);
    const QString players = safe.join(QLatin1Char(' '));
    const QStringList fields = {
        when.toString(Qt::ISODate),
        QString::number(score),
        QString::number(lines),
        time,
        QString::number(safe.size()),
        players,
        QLatin1String(Quadrell::kApplicationName),
        QLatin1String(Quadrell::kVersion),
        GameResult::checksum(score, lines, time, static_cast<int>(safe.size()), players),
    };
    return fields.join(QLatin1Char(' ')).toUtf8();
}

bool HighscoreFile::append(int score, int lines, const QString& playtime,
                           const QStringList& names) const {
    QByteArray bytes = line(now_(), score, lines, playtime, names) + "\r\n";
    QFile file(path_);
    if (file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        // A last line cut short (a crash while writing) must not swallow this one.
        char last = '\n';
        // On a non-empty file whose last byte is not a newline, a line break is prepended so the
        // new record starts its own line.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.getChar(&last) && last != '\n') {
            bytes.prepend("\r\n");
        }
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const qint64 written = file.write(bytes);
    file.close();
    // Success needs every byte written and no error after close, which flushes the file.
    return written == bytes.size() && file.error() == QFileDevice::NoError;
}

HighscoreFile::Lists HighscoreFile::read() const {
    Lists lists;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unopenable file gives empty lists.
        return lists;
    }
    while (!file.atEnd()) {
        QByteArray text = file.readLine(kMaxLineBytes + 1);
        // Lines end in "\r\n"; one that lost its "\r" (or its whole ending, at
        // the end of the file) must not lose checksum digits instead.
        if (text.endsWith('\n')) {
            text.chop(1);
        }
        if (text.endsWith('\r')) {
            text.chop(1);
        }
        const QList<QByteArray> fields = text.split(' ');
        if (fields.size() < kMinFields) {
            continue;
        }
        bool ok = false;
        const int count = fields.at(kCountField).toInt(&ok);
        // The count must lie between 1 and kMaxPlayers, and the fields must reach past the names
        // to the trailing ones.
        if (!ok || count < 1 || count > kMaxPlayers || fields.size() <= count + 6) {
            continue;
        }
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names.append(QString::fromUtf8(fields.at(kFirstName + i)));
        }
        auto result = std::make_unique<GameResult>(
            fields.at(1).toInt(), fields.at(2).toInt(), QString::fromUtf8(fields.at(3)),
            QString::fromUtf8(fields.at(0)), count, names.join(QLatin1Char(' ')),
            QString::fromUtf8(fields.constLast()));
        if (!result->valid()) {
            continue;
        }
        // One list per player count, indexed by count minus one.
        auto& list = lists[count - 1];
        // Behind every game with at least this score: equal scores keep file order.
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& other) {
            return other->score() < result->score();
        });
        // Keeps each list in descending score: with [50, 30, 10], a new 30 goes after the old 30
        // and before 10.
        list.insert(at, std::move(result));
    }
    return lists;
}
