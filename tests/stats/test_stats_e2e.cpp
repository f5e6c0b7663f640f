// The real programs on 127.0.0.1: a bot plays on a ranked quadrell-server with a password whose
// stats endpoint is a running quadrell-stats; the games reach the leaderboard, which a real browser
// shows, each proven by its replay; with the service gone the players hear that the stats could not
// be sent, and the reports arrive once the service is back, from the file of a server that was
// killed meanwhile.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include "apps/stats/statsoptions.h"
#include "tests/network/nettestsupport.h"

const QString kBotName = QStringLiteral("<i>Bot</i>");

class TestStatsEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> stats_;
    std::unique_ptr<QProcess> server_;
    int statsPort_ = -1;
    int gamePort_ = -1;

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(statsPort_).arg(path);
    }
    // Two short games, so that the notice of the first reaches the bot before it leaves.
    QString playTwoGames() {
        QProcess bot;
        bot.start(QStringLiteral(QUADRELL_BOT_PROGRAM),
                  {"--connect", QStringLiteral("127.0.0.1:%1").arg(gamePort_), "--name", kBotName,
                   "--password", "x", "--columns", "1", "--games", "2"});
        return bot.waitForFinished(120000) && bot.exitCode() == 0
                   ? QString::fromUtf8(bot.readAllStandardOutput())
                   : QString::fromUtf8(bot.readAllStandardError());
    }
    // The stats service on the port it had before (any at first), on the same database.
    void startStats() {
        stats_ =
            nettest::launch(QStringLiteral(QUADRELL_STATS_PROGRAM),
                            {"--port", QString::number(std::max(statsPort_, 0)), "--bind",
                             "127.0.0.1", "--database", dir_.filePath("stats.sqlite")},
                            QRegularExpression("listening on 127.0.0.1 port (\\d+)"), statsPort_);
        QVERIFY(statsPort_ > 0);
    }
    // A ranked server on the stats service, keeping its unsent reports in dir_.
    void startServer() {
        const QString config = nettest::writeMasterFile(dir_);
        QSettings(config, QSettings::IniFormat).setValue("Master/General/StatsUrl", url(QString()));
        server_ = nettest::launch(QStringLiteral(QUADRELL_SERVER_PROGRAM),
                                  {"--port", "0", "--ranked", "--password", "x", "--master-config",
                                   config, "--state-dir", dir_.path(), "--stats-retry-ms", "100"},
                                  QRegularExpression("listening on port (\\d+)"), gamePort_);
        QVERIFY(gamePort_ > 0);
    }
    QJsonObject leaderboard() {
        QNetworkAccessManager http;
        std::unique_ptr<QNetworkReply> reply(http.get(QNetworkRequest(url("/leaderboard.json"))));
        return QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)
                   ? QJsonDocument::fromJson(reply->readAll()).object()
                   : QJsonObject();
    }
    qint64 gamesOnTheLeaderboard() {
        return leaderboard()["totals"].toObject()["games"].toInteger(-1);
    }

private Q_SLOTS:
    void commandLine_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("options");  // port bind database rate; empty: refused
        QTest::newRow("defaults") << QString() << "27405 0.0.0.0 SQLite file stats.sqlite 60";
        QTest::newRow("postgres") << "--port=0 --bind 127.0.0.1 --rate-limit 5 --database "
                                     "postgresql://q:secret@db.example:6543/st"
                                  << "0 127.0.0.1 PostgreSQL database st on db.example:6543 as q 5";
        for (const char* bad :
             {"--database postgresql://host", "--database ", "--bind localhost"}) {
            QTest::newRow(bad) << bad << QString();
        }
    }
    void commandLine() {
        QFETCH(QString, args);
        QFETCH(QString, options);
        const QStringList argv = args.isEmpty() ? QStringList() : args.split(' ');
        const StatsOptionsResult r = parseStatsOptions(QStringList{"quadrell-stats"} + argv);
        QCOMPARE(r.outcome,
                 options.isEmpty() ? CommandLineOutcome::Error : CommandLineOutcome::Run);
        if (r.outcome == CommandLineOutcome::Run) {
            const StatsOptions& o = r.options;
            QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::number(o.port), o.bind.toString(), o.database.describe(),
                              QString::number(o.rateLimit)),
                     options);
        }
    }

    void initTestCase() {
        QVERIFY(dir_.isValid());
        startStats();
        startServer();
    }
    void cleanupTestCase() {
        for (QProcess* p : {stats_.get(), server_.get()}) {
            if (p) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // Two games in a row, however alike their results, are two games; a browser shows them.
    void rankedGamesReachTheLeaderboard() {
        const QString out = playTwoGames();
        QVERIFY2(out.contains("game 1: score ") &&
                     out.contains("\nstats: Stats successfully uploaded.\n"),
                 qPrintable(out));
        QTRY_COMPARE(gamesOnTheLeaderboard(), 2);

        const QJsonObject latest = leaderboard()["recent"][0].toObject();
        QCOMPARE(latest["players"].toArray(), QJsonArray{kBotName});
        QVERIFY(out.contains(QStringLiteral("score %1, lines %2, playtime %3")
                                 .arg(latest["score"].toInt())
                                 .arg(latest["lines"].toInt())
                                 .arg(latest["playtime"].toString().rightJustified(8, '0'))));
        // Each game's replay, posted beside it, proves it, in whichever order the two come.
        const auto verified = [this](int i) {
            return leaderboard()["recent"][i]["verified"].toBool();
        };
        QTRY_VERIFY(verified(0) && verified(1));
        QNetworkAccessManager http;
        std::unique_ptr<QNetworkReply> replay(
            http.get(QNetworkRequest(url(leaderboard()["recent"][0]["replay"].toString()))));
        QVERIFY(QTest::qWaitFor([&] { return replay->isFinished(); }, 10000));
        QVERIFY(replay->readAll().startsWith("QRPL"));
        const QString log = QString::fromUtf8(stats_->readAllStandardOutput());
        QCOMPARE(log.count(" accepted from 127.0.0.1"), 2);
        QCOMPARE(log.count(" accepted from 127.0.0.1, verified: ") +
                     log.count(" verified from 127.0.0.1, stored before unproven: "),
                 2);
        QVERIFY2(!log.contains("refused"), qPrintable(log));

        // A real browser, without a sandbox: it refuses to run as root, and the page is our own.
        const char* flags =
            "--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --dump-dom "
            "--disable-background-networking --disable-component-update --disable-sync";
        const QStringList args = QString::fromLatin1(flags).split(' ')
                                 << "--user-data-dir=" + dir_.filePath("chromium") << url("/");
        QProcess chromium;
        chromium.start("chromium", args);
        QVERIFY2(chromium.waitForFinished(60000), qPrintable(chromium.errorString()));
        const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
        QVERIFY2(dom.contains("<td class=\"players\">&lt;i&gt;Bot&lt;/i&gt;</td>"),
                 qPrintable(dom));
        QVERIFY(!dom.contains("<i>Bot"));
    }

    // With the service gone the players hear of it; a server killed meanwhile sends the reports it
    // kept when it starts again, and the games played in the outage arrive, each once.
    void reportsArriveOnceAfterAnOutage() {
        stats_->terminate();
        QVERIFY(stats_->waitForFinished(10000));
        QCOMPARE(stats_->exitCode(), 0);
        QVERIFY(stats_->readAllStandardOutput().endsWith(" shutting down\n"));
        const QString out = playTwoGames();
        QVERIFY2(out.contains("\nstats: The stats could not be sended.\n"), qPrintable(out));
        const QString file = dir_.filePath("unsent-reports.txt");
        const auto kept = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count("&game=") : 0;
        };
        QTRY_COMPARE(kept(), 2);
        server_->kill();
        QVERIFY(server_->waitForFinished(10000));
        startStats();
        startServer();
        QTRY_COMPARE_WITH_TIMEOUT(gamesOnTheLeaderboard(), 2 + 2, 40000);
        QTest::qWait(2000);  // nothing comes twice
        const QString log = QString::fromUtf8(stats_->readAllStandardOutput());
        QCOMPARE(log.count(" accepted from 127.0.0.1"), 2);
        QVERIFY2(!log.contains("refused"), qPrintable(log));
        QCOMPARE(gamesOnTheLeaderboard(), 2 + 2);
        QVERIFY(leaderboard()["recent"][0]["verified"].toBool());
        QTRY_VERIFY(!QFile::exists(file));
        server_->terminate();
        QVERIFY(server_->waitForFinished(10000));
        QCOMPARE(server_->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStatsEndToEnd)
#include "test_stats_e2e.moc"
