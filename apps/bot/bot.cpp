/*
 * Runs one player without a window. The constructor builds a Client in a temporary folder, with
 * the bot's name, prediction, loss and latency settings, and connects the client's screen, game
 * and field signals to the bot's handlers. start then joins, watches or goes back to a kept seat.
 * Lobby states make the bot ready, the game start works out its part of the ring and starts its
 * timers, and each change on the client's copy of the field calls think, which either hands the
 * copy to a ComputerPlayer or presses one key toward a PlacementPolicy target. Game over is
 * reported once the copy has caught up, and finish stops everything, writes the stats and emits
 * finished once, guarded by done_.
 */
#include "bot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

#include "game/appinfo.h"
#include "game/clock.h"
#include "game/gamedisplay.h"
#include "game/gamegrid.h"
#include "game/gamesimulation.h"
#include "server/tickmonitor.h"

namespace {

constexpr int kPartColumns = GameField::kColumnsPerPlayer;
// The key index that think and repeat treat as the drop: a pending drop is never seen as refused,
// and after a give-up every press is this key.
constexpr int kDrop = 4;

}  // namespace

Bot::Bot(const BotOptions& options, const ClientNetwork& network, QObject* parent)
    : QObject(parent), options_(options), random_(options.seed) {
    Client::Environment env;
    env.directory = directory_.path();
    // The client reads its master server from its own folder: the bot's is
    // the one it was given, or the working directory's, as for --list.
    const QString master =
        options_.masterConfig.isEmpty()
            ? QDir::current().filePath(QLatin1String(Quadrell::kMasterserverFile))
            : options_.masterConfig;
    // A missing master file is skipped, and a failed copy is ignored: the client then has no
    // master server file in its folder.
    if (QFile::exists(master)) {
        QFile::copy(master,
                    QDir(env.directory).filePath(QLatin1String(Quadrell::kMasterserverFile)));
    }
    // Without --reconnect the seat goes with the bot's folder.
    env.seatFile = options_.seatFile;
    // The client's exit code is ignored and the exit is always 0; finish's done_ guard makes later
    // calls harmless.
    env.quit = [this](int) {
        // Only the bot's own goodbye ends the program this way.
        finish(0, QString());
    };
    // The loss and latency are set on a copy, so the caller's network settings stay as they were;
    // the loss draws use the bot's own seed.
    ClientNetwork lossy = network;
    lossy.datagramLossPercent = options_.lossPercent;
    lossy.latency = options_.latency;
    lossy.lossSeed = options_.seed;
    client_ = std::make_unique<Client>(env, lossy);
    // The client's current options are read back so that only the name and prediction change and
    // every other setting is kept.
    ClientSettings::Options named = client_->settings().options;
    named.name1 = options_.name;
    named.predictMoves = options_.predict;
    client_->setOptions(named);
    // For the simple skill computer_ stays null, and that null is how think, processGameStart and
    // repeat pick the policy path.
    if (options_.skill != ComputerSkill::Simple) {
        computer_ = std::make_unique<ComputerPlayer>(options_.skill, options_.seed);
    }
    connectScreen();
    connectGame();
    connectField();

    // The repeat timer resends the counters every kRepeatMs while playing, the think timer polls a
    // computer player, and the single-shot catch-up timer is the last resort for reporting a game
    // over.
    repeatTimer_.setInterval(kRepeatMs);
    connect(&repeatTimer_, &QTimer::timeout, this, &Bot::repeat);
    thinkTimer_.setInterval(kThinkMs);
    connect(&thinkTimer_, &QTimer::timeout, this, &Bot::think);
    catchUpTimer_.setSingleShot(true);
    catchUpTimer_.setInterval(kCatchUpMs);
    connect(&catchUpTimer_, &QTimer::timeout, this, &Bot::reportGame);
}

void Bot::connectScreen() {
    ClientScreen& screen = client_->screen();
    connect(&screen, &ClientScreen::setGuiBaseState, this,
            [this](GuiState state, const QString&) { processBaseState(state); });
    connect(&screen, &ClientScreen::setGuiTopState, this, [this](GuiState state, const QString&) {
        // A password prompt ends the bot with exit code 1, because it has no way to type one.
        if (state == GuiState::PasswordMenu) {
            finish(1, QStringLiteral("The server asks for a password (--password)."));
        }
    });
    connect(&screen, &ClientScreen::displayReachability, this, [this](const QString& line) {
        if (!line.isEmpty()) {
            Q_EMIT reachability(line);
        }
    });
    connect(&screen, &ClientScreen::displayError, this,
            [this](const QString& message, bool) { processError(message); });
    connect(
        &screen, &ClientScreen::displayChatMessage, this,
        [this](int playerId, const QString& message) {
            // Other chat lines are dropped; only the two stats senders reach the caller.
            if (playerId == ChatSender::kStatsUploaded || playerId == ChatSender::kStatsFailed) {
                Q_EMIT statsNotice(message);
            }
        });
}

void Bot::connectGame() {
    ClientGame& game = client_->game();
    // The list is kept for two uses: counting ready players in the lobby and finding the bot's
    // part at game start.
    connect(client_.get(), &Client::changedPlayerlist, this,
            [this](const PayloadCodec::PlayerList& list) { processPlayerlist(list.connIds); });
    connect(&game, &ClientGame::startPlayTime, this, &Bot::processGameStart);
    // Game over or restart: not a press more until the next game starts.
    connect(&game, &ClientGame::stopPlayTime, this, [this] {
        playing_ = false;
        repeatTimer_.stop();
        thinkTimer_.stop();
    });
    connect(&game, &ClientGame::gameOver, this, &Bot::processGameOver);
}

void Bot::connectField() {
    // The client's copy has taken each report before the bot hears it.
    ClientGame& game = client_->game();
    connect(&game, &ClientGame::createdNewBlock, this, [this](const BlockRecord& block, int) {
        // A new block with id 0 stands for the next game's field; a report still waiting is sent
        // before that field replaces the copy.
        if (block.id == 0 && reportPending_) {
            reportGame();  // the next game's field: the last one is as complete as it gets
        }
        think();
    });
    connect(&game, &ClientGame::createdField, this, [this] {
        reportGame();
        fromSnapshot_ = true;  // after the game start it announces
        think();
    });
    connect(&game, &ClientGame::moveBlocks, this,
            [this](const QList<GameMovement>&, const QList<int>&, const QList<int>& done) {
                // An empty list keeps the last known counters, so carriedOut_ only changes when
                // the server reports finished keys.
                if (!done.isEmpty()) {
                    carriedOut_ = KeyInput::fromList(done);
                }
                think();
            });
    connect(&game, &ClientGame::mergeBlocks, this, [this] {
        // Each merge updates the copy's line count and digest; the waiting report goes out as soon
        // as the copy has the lines the server announced.
        linesSeen_ = mirror().lines();
        lastField_ = fieldDigest();
        if (reportPending_ && linesSeen_ >= serverLines_) {
            reportGame();
        }
        think();
    });
}

Bot::~Bot() = default;

void Bot::start() {
    // Without a valid temporary folder the client has nowhere to keep its files, so the bot stops
    // with exit code 1.
    if (!directory_.isValid()) {
        finish(
            1,
            QStringLiteral("No directory for the bot's files: %1").arg(directory_.errorString()));
        return;
    }
    // A seat is only tried with --reconnect; if resuming fails, the bot falls through to a fresh
    // join or watch.
    if (!options_.seatFile.isEmpty() && client_->resumeSeat()) {
        return;  // back into the game it was playing
    }
    if (options_.watch) {
        client_->watchGame(options_.address, false, options_.password);
    } else {
        client_->joinGame(false, options_.address, false, options_.password);
    }
}

void Bot::finish(int exitCode, const QString& error) {
    if (done_) {
        return;
    }
    done_ = true;
    playing_ = false;
    counting_ = false;
    repeatTimer_.stop();
    catchUpTimer_.stop();
    thinkTimer_.stop();
    // The stats file is written before finished is emitted, so a listener that quits on finished
    // finds it already on disk.
    writeStats();
    Q_EMIT finished(exitCode, error);
}

QString Bot::predictionSummary() const {
    const MovePredictor::Figures& f = predictionFigures();
    std::vector<int> jumps = f.jumps;
    std::sort(jumps.begin(), jumps.end());
    // This is a nearest-rank quantile at index q·(n−1)+0.5, truncated. With 5 sorted jumps the
    // median is index 2, and p99 is index 4, since 3.96+0.5 truncates to 4. An empty list gives 0.
    const auto at = [&](double q) {
        return jumps.empty() ? 0 : jumps.at(std::size_t(q * double(jumps.size() - 1) + 0.5));
    };
    return QStringLiteral(
               "prediction: %1 own moves, %2 corrected (%3 per 1,000), jumps in cells: "
               "median %4, p99 %5, most %6")
        .arg(f.moves)
        .arg(f.mispredictions)
        .arg(f.moves > 0 ? 1000.0 * f.mispredictions / f.moves : 0.0, 0, 'f', 1)
        .arg(at(0.5))
        .arg(at(0.99))
        .arg(jumps.empty() ? 0 : jumps.back());
}

void Bot::writeStats() const {
    if (options_.statsFile.isEmpty()) {
        return;
    }
    const MovePredictor::Figures& f = predictionFigures();
    // The jumps are converted to doubles because TickMonitor::figures is called with a double
    // vector here.
    const std::vector<double> jumps(f.jumps.begin(), f.jumps.end());
    const QJsonObject stats{
        {QStringLiteral("games"), gamesPlayed_},
        {QStringLiteral("echoMilliseconds"), TickMonitor::figures(echoMs_).toJson()},
        {QStringLiteral("predictedMoves"), f.moves},
        {QStringLiteral("mispredictions"), f.mispredictions},
        {QStringLiteral("jumpCells"), TickMonitor::figures(jumps).toJson()},
    };
    // QSaveFile only replaces the target on commit, so a failed write leaves any earlier file in
    // place; the failure only logs a warning and does not change the exit code.
    QSaveFile file(options_.statsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(stats).toJson()) < 0 ||
        !file.commit()) {
        qWarning("quadrell-bot: cannot write '%s': %s", qPrintable(options_.statsFile),
                 qPrintable(file.errorString()));
    }
}

void Bot::processError(const QString& message) {
    // Errors that leave the client unconnected end the bot; others (a file it
    // could not write) do not matter to it.
    if (client_->state() == GamePlayer::Empty && !leaving_) {
        finish(1, message);
    }
}

void Bot::processBaseState(GuiState state) {
    if (state != GuiState::Lobby || leaving_ || done_) {
        return;
    }
    // Not from inside the client's own handler: it goes on after telling us.
    QTimer::singleShot(0, this, [this] {
        // Entries below zero are not counted as players; the bot gets ready only with at least
        // --wait-players listed.
        const auto listed = std::count_if(listedConnIds_.begin(), listedConnIds_.end(),
                                          [](int id) { return id >= 0; });
        if (!leaving_ && !done_ && client_->state() == GamePlayer::Waiting &&
            listed >= options_.waitPlayers) {
            client_->lobby().setReady();
        }
    });
}

void Bot::processPlayerlist(const QList<int>& connIds) {
    listedConnIds_ = connIds;
}

void Bot::processGameStart() {
    // A watcher only resets its line count and arms counting_ so that the game over will be
    // reported; it never presses keys.
    if (options_.watch) {
        // Counts the game it follows, from its start or from the snapshot.
        linesSeen_ = 0;
        fromSnapshot_ = false;
        counting_ = true;
        return;
    }
    // Also said to a spectator who came in during a game: that one waits.
    if (client_->state() != GamePlayer::Playing) {
        return;
    }
    // The server deals each player in the list, in order, the next part of
    // the ring.
    int part = 0;
    // The part is the number of listed non-negative ids ahead of the bot's own. For the list {5,
    // −1, 9, 7} with own id 7 it is 2, so partColumn_ is twice kPartColumns.
    for (int id : listedConnIds_) {
        if (id == client_->ownConnId()) {
            break;
        }
        part += id >= 0 ? 1 : 0;
    }
    partColumn_ = part * kPartColumns;
    // The counters start again at zero each game, so both the sent and the carried-out counts are
    // cleared together; a stale carriedOut_ would make think misjudge a press.
    keys_ = {};  // the server starts every game from zero
    carriedOut_ = {};
    linesSeen_ = 0;
    fromSnapshot_ = false;
    presses_ = 0;
    pieceId_ = -1;
    pressPending_ = false;
    playing_ = true;
    counting_ = true;
    repeatTimer_.start();
    if (computer_) {
        // The field width passed is never below one part.
        computer_->setPart(std::max(kPartColumns, mirror().fieldsizeX()), partColumn_,
                           options_.columns);
        // playClock_ starts here because thinkAsComputer derives the speed from the play time.
        playClock_.start();
        thinkTimer_.start();
    }
    think();
}

void Bot::processGameOver(int score, int lines, const QString& playtime) {
    // counting_ is false when the bot neither played this game nor watched it from its start
    // announcement, and after a report has already been armed.
    if (!counting_) {
        return;  // watched, not played
    }
    counting_ = false;
    lastField_ = fieldDigest();
    serverScore_ = score;
    serverLines_ = lines;
    playtime_ = playtime;
    reportPending_ = true;
    // The report goes out at once when the copy already has the server's lines, or when the bot
    // came in by snapshot and cannot have them. Otherwise a merge, the next game's first block or
    // the catch-up timer sends it, whichever comes first.
    if (linesSeen_ >= lines || fromSnapshot_) {
        reportGame();
        return;
    }
    catchUpTimer_.start();
}

void Bot::reportGame() {
    // Several signals can call this for one game over; reportPending_ makes sure only the first
    // one reports it.
    if (!reportPending_) {
        return;
    }
    reportPending_ = false;
    catchUpTimer_.stop();
    ++gamesPlayed_;
    // After a snapshot the copy lacks earlier rows, so the server's line count is reported;
    // otherwise the copy's count is used.
    Q_EMIT gameFinished(gamesPlayed_, serverScore_, fromSnapshot_ ? serverLines_ : linesSeen_,
                        playtime_);
    Q_EMIT fieldSeen(gamesPlayed_, lastField_);
    // After the last game leaving_ mutes the error and lobby handlers, and the client's shutdown
    // is put off to the next event loop turn; its quit callback then calls finish(0).
    if (gamesPlayed_ >= options_.games) {
        leaving_ = true;
        QTimer::singleShot(0, this, [this] { client_->endProgramm(); });
    }
}

QString Bot::fieldDigest() const {
    const FieldMirror& m = mirror();
    QByteArray cells;
    // Each landed cell becomes '#' and each free cell '.', row by row over kRows rows and the
    // field width. The SHA-1 hex is cut to 16 characters, so copies with the same landed cells
    // give the same digest.
    for (int row = 0; row < GameField::kRows; ++row) {
        for (int column = 0; column < m.fieldsizeX(); ++column) {
            cells.append(m.landed(column, row) ? '#' : '.');
        }
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(cells, QCryptographicHash::Sha1).toHex().left(16));
}

PlacementPolicy::Target Bot::chooseTarget(const GameBlock& block) {
    const int fieldsizeX = mirror().fieldsizeX();
    // When the draw is a multiple of kWhimEvery, a second draw picks a random legal place; if
    // there is none, the policy decides as usual.
    if (random_.next() % kWhimEvery == 0) {
        // Any place where the whole piece stays inside the columns it fills.
        const auto places =
            PlacementPolicy::placements(fieldsizeX, block.kind(), partColumn_, options_.columns);
        if (!places.empty()) {
            return places.at(random_.next() % places.size());
        }
    }
    const FieldMirror& m = mirror();
    return PlacementPolicy::choose([&m](int c, int r) { return m.landed(c, r); }, fieldsizeX,
                                   block.kind(), partColumn_, options_.columns);
}

void Bot::press(int key, const GameBlock& block, int column) {
    // Counters only ever grow and sendKeys sends the whole set, so the repeat timer can resend it
    // without adding presses.
    ++keys_[0][std::size_t(key)];
    ++presses_;
    pressPending_ = true;
    pressKey_ = key;
    pressRotation_ = block.rotation();
    pressColumn_ = column;
    pressClock_.start();
    sendKeys();
}

void Bot::sendKeys() {
    client_->inputKeys(keys_);
}

void Bot::think() {
    // Predictions advance even when the bot is not playing, so the copy stays current between
    // games and for a watcher.
    client_->field().advancePredictions();
    if (!playing_ || client_->state() != GamePlayer::Playing) {
        return;
    }
    const int id = mirror().activeBlockIds().value(0, -1);  // the first local player's
    const GameBlock* block = mirror().block(id);
    if (id <= 0 || block == nullptr || !FieldMirror::onField(*block)) {
        return;
    }
    if (computer_) {
        thinkAsComputer(id);
        return;
    }
    const int fieldsizeX = mirror().fieldsizeX();
    const int column = GameGrid::column(fieldsizeX, block->x());
    // A new piece id gets a fresh target and clears any give-up or pending press left from the
    // last piece.
    if (id != pieceId_) {
        pieceId_ = id;
        target_ = chooseTarget(*block);
        givenUp_ = false;
        pressPending_ = false;
    } else if (pressPending_ && (pressKey_ == kDrop ||
                                 (block->rotation() == pressRotation_ && column == pressColumn_))) {
        // One press at a time: the last one has not shown yet.
        if (pressKey_ == kDrop ||
            carriedOut_[0][std::size_t(pressKey_)] < keys_[0][std::size_t(pressKey_)]) {
            // The block looks unchanged, for example still at rotation 1 and column 3. If the
            // server's count for that key is still below the sent count the press is in flight, so
            // the bot waits. Once the counts are equal and the block still looks the same, the
            // server refused the step.
            return;
        }
        givenUp_ = true;  // carried out and not shown: refused
        pressPending_ = false;
    } else if (pressPending_ && echoMs_.size() < kMaxEchoSamples) {
        // The block has changed since the press, and that change is the echo; samples stop after
        // kMaxEchoSamples.
        echoMs_.push_back(static_cast<double>(pressClock_.nsecsElapsed()) / 1e6);
    }
    // Once a press is given up, every later press for this piece is a drop.
    const int key =
        givenUp_ ? kDrop : PlacementPolicy::nextKey(block->rotation(), column, target_, fieldsizeX);
    press(key, *block, column);
}

void Bot::thinkAsComputer(int blockId) {
    // The speed grows by one every minute of play, as the server counts it.
    const qint64 playedMs = playClock_.elapsed();
    // The speed starts at 1, gains one per kTicksPerSpeedStep ticks of kTickMs of play time, and
    // is capped at kMaxSpeed.
    const int speed = std::min<qint64>(
        GameSimulation::kMaxSpeed,
        1 + playedMs / (GameSimulation::kTicksPerSpeedStep * ComputerPlayer::kTickMs));
    const ComputerPlayer::Counters counters{keys_[0], carriedOut_[0]};
    const ComputerPlayer::Keys keys =
        computer_->think(mirror(), blockId, speed, playedMs, counters);
    bool pressed = false;
    // Whatever the player returns is added to the counters and to presses_; the counters are sent
    // only if some key count is above zero.
    keys_.add(0, keys);
    for (int k : keys) {
        presses_ += k;
        pressed = pressed || k > 0;
    }
    if (pressed) {
        sendKeys();
    }
}

void Bot::repeat() {
    if (!playing_) {
        return;
    }
    client_->field().advancePredictions();
    // For the simple policy, a press still not shown after kGiveUpMs is given up. A drop stays
    // pending because only the next piece shows it.
    if (!computer_ && pressPending_ && pressClock_.elapsed() > kGiveUpMs) {
        givenUp_ = true;
        pressPending_ = pressKey_ == kDrop;  // a drop only shows as the next piece
        think();
    }
    // The counters go out on every tick while playing, whether or not anything changed.
    sendKeys();
}
