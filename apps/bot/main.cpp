// quadrell-bot: a player without a window, for tests, soak runs and benchmarks.
#include <QCoreApplication>
#include <cstdio>

#include "apps/bot/bot.h"
#include "apps/bot/serverlister.h"
#include "game/appinfo.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quadrell-bot"));
    QCoreApplication::setApplicationVersion(QLatin1String(Quadrell::kVersion));

    // Any outcome but Run hands its text to finishCommandLine, whose return value becomes the exit
    // status, before a lister or a bot is built.
    const BotOptionsResult parsed = parseBotOptions(QCoreApplication::arguments());
    if (parsed.outcome != CommandLineOutcome::Run) {
        return finishCommandLine("quadrell-bot", parsed.outcome, parsed.text);
    }

    // With list set, nothing is played: the lister reports once through finished and that ends the
    // program with status 0.
    if (parsed.options.list) {
        ServerLister lister(parsed.options);
        QObject::connect(
            &lister, &ServerLister::finished, &app,
            [](const QString& text) {
                std::fputs(text.toUtf8().constData(), stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        lister.start();
        return app.exec();
    }

    Bot bot(parsed.options);
    QObject::connect(&bot, &Bot::gameFinished,
                     [](int game, int score, int lines, const QString& playtime) {
                         // One line per finished game, flushed at once so that a program reading
                         // the pipe sees it before the bot ends.
                         std::printf("game %d: score %d, lines %d, playtime %s\n", game, score,
                                     lines, qPrintable(playtime));
                         std::fflush(stdout);
                     });
    QObject::connect(&bot, &Bot::fieldSeen, [](int game, const QString& digest) {
        std::printf("field %d: %s\n", game, qPrintable(digest));
        std::fflush(stdout);
    });
    QObject::connect(&bot, &Bot::reachability, [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QObject::connect(&bot, &Bot::statsNotice, [](const QString& message) {
        std::printf("stats: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    QObject::connect(
        &bot, &Bot::finished, &app,
        [&bot, predict = parsed.options.predict](int exitCode, const QString& error) {
            if (predict) {
                std::printf("%s\n", qPrintable(bot.predictionSummary()));
                std::fflush(stdout);
            }
            if (!error.isEmpty()) {
                std::fprintf(stderr, "quadrell-bot: %s\n", qPrintable(error));
            }
            // The bot's exitCode becomes app.exec()'s return value and so the process's exit
            // status; a non-empty error also goes to stderr first.
            QCoreApplication::exit(exitCode);
        },
        Qt::QueuedConnection);
    bot.start();
    return app.exec();
}
