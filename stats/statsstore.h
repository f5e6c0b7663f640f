#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

#include "gamereport.h"
#include "leaderboard.h"

class QSqlQuery;

// Where the games are kept: a SQLite file, or a PostgreSQL database that
// several stats services may share.
struct StoreLocation {
    enum class Kind { Sqlite, Postgres };
    static constexpr char kDefaultFile[] = "stats.sqlite";

    Kind kind = Kind::Sqlite;
    QString path;  // SQLite file
    QString host;  // PostgreSQL from here on
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString options;  // the URL's query items as driver options (sslmode=...)

    // "postgresql://user[:password]@host[:port]/db[?k=v&...]" (or "postgres://"),
    // anything else a SQLite file; empty means kDefaultFile.
    static std::optional<StoreLocation> parse(const QString& text, QString& error);
    // For the log: never the password.
    QString describe() const;
};

// The games table behind Qt SQL, with the same schema and queries on both
// drivers. Not thread-safe: one store per thread.
class StatsStore {
public:
    static constexpr int kSchemaVersion = 3;

    explicit StatsStore(const StoreLocation& location);
    ~StatsStore();
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    // Connects and brings the schema up to kSchemaVersion; false with error()
    // set when that fails or the database is of a newer version.
    bool open();
    QString error() const { return error_; }

    enum class Added { Stored, Verified, Duplicate, ReplayTaken, Failed };
    // Stores the game unless it is a retry whose first answer went astray: a
    // game with the same id and authcode, whenever and from wherever it came
    // (a home server's address may change); for a report without an id, one
    // with the same authcode from the same address since sinceMs.
    //
    // A verified replay, given, proves the game: it is kept with it, and a
    // game stored before from the same report unproven gains it (Verified);
    // one proven before is a Duplicate. Only games with an id are proven, and
    // a replay that proves another game already is ReplayTaken: nothing stored.
    Added add(const GameReport& report, const QString& address, qint64 nowMs, qint64 sinceMs,
              const QByteArray& verifiedReplay = {});
    // The replay that proves a game: empty when there is none, nothing when
    // the database fails.
    std::optional<QByteArray> replay(qint64 gameId);

    std::optional<Leaderboard> leaderboard(qint64 nowMs);

private:
    struct Queries;
    bool connect();
    bool migrate();
    bool exec(const QString& statement);
    bool failed(const QSqlQuery& query);

    StoreLocation location_;
    QString connectionName_;
    QString error_;
    std::unique_ptr<Queries> queries_;
};
