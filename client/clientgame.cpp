/*
 * Turns the server's game messages into updates of the shared ClientSession and into signals for
 * the screen and the field copy. Restart, pause and game over come over the stream; start, full
 * state, new blocks, moves and merges come over the datagrams. Each handler writes the session's
 * status, countdown flags, last result and field width, which the lobby and the screen texts later
 * read. Key counters sent by inputKeys are kept in sent_, so that a move report can be matched
 * against what was pressed; sent_ is cleared whenever the screen resets.
 */
#include "clientgame.h"

#include <utility>

#include "client/clienttexts.h"
#include "network/fieldimage.h"

ClientGame::ClientGame(ClientSession& session, ClientChannels& channels,
                       const HighscoreFile& highscores, ClientScreen& screen, QObject* parent)
    : QObject(parent),
      session_(session),
      channels_(channels),
      highscores_(highscores),
      screen_(screen) {
    // The two channels carry different messages, so each signal is wired to the connection that
    // delivers it.
    ClientConnection& stream = channels.stream();
    ClientConnection& datagram = channels.datagram();
    connect(&stream, &ClientConnection::changedCGameRestart, this, &ClientGame::processGameRestart);
    connect(&stream, &ClientConnection::changedCPause, this, &ClientGame::processGamePause);
    connect(&stream, &ClientConnection::changedCGameOver, this, &ClientGame::processGameOver);

    connect(&datagram, &ClientConnection::changedCGameStart, this, &ClientGame::processGameStart);
    connect(&datagram, &ClientConnection::changedCGameState, this, &ClientGame::processGameState);
    connect(&datagram, &ClientConnection::changedCNewBlock, this, &ClientGame::processNewBlock);
    connect(&datagram, &ClientConnection::changedCMoveBlocks, this, &ClientGame::processMoveBlocks);
    connect(&datagram, &ClientConnection::changedCMergeBlocks, this, &ClientGame::mergeBlocks);
    // The keys start from zero with every field the screen is reset for.
    connect(&screen_, &ClientScreen::resetGui, this, [this] { sent_ = {}; });
}

// Keys are dropped while the own status is Empty; otherwise they are sent and remembered, so that
// the next move report's counters can be compared with them.
void ClientGame::inputKeys(const KeyInput& keys) {
    if (session_.state != GamePlayer::Empty) {
        channels_.input(keys);
        sent_ = keys;
    }
}

void ClientGame::processMoveBlocks(const QList<GameMovement>& movements,
                                   const QList<int>& activeBlockIds, const QList<int>& keysDone) {
    // An empty keysDone list stays empty; otherwise the server's counters are compared with the
    // last sent ones by PayloadCodec::carriedOut, and the result is passed on in place of the raw
    // counters.
    const QList<int> done =
        keysDone.isEmpty() ? keysDone
                           : PayloadCodec::carriedOut(KeyInput::fromList(keysDone), sent_).toList();
    Q_EMIT moveBlocks(movements, activeBlockIds, done);
}

// Lost datagrams are not repaired here: the datagram connection is asked to send again.
void ClientGame::processPacketLoss() {
    channels_.datagram().requestResend();
}

void ClientGame::showGame() {
    Q_EMIT screen_.setGuiBaseState(GuiState::Game, spectatorText());
}

// Watching takes precedence over the Spectating status; a playing client gets an empty text.
QString ClientGame::spectatorText() const {
    if (session_.watching) {
        return ClientTexts::watching(session_);
    }
    return session_.state == GamePlayer::Spectating ? ClientTexts::spectating() : QString();
}

// A watcher stays Spectating whatever status the game would otherwise give.
GamePlayer::PlayerStatus ClientGame::statusAfter(GamePlayer::PlayerStatus status) const {
    return session_.watching ? GamePlayer::Spectating : status;
}

// countDown 0 starts play; any other value is a countdown tick. For ticks 3, 2, 1, 0, only tick 3
// resets the GUI and shows the game, 2 and 1 only change the text, and 0 clears it and starts the
// play time.
void ClientGame::processGameStart(const PayloadCodec::GameStart& start) {
    const int fieldsizeX = start.fieldsizeX;
    const int countDown = start.countDown;
    ClientSession& s = session_;
    s.fieldsizeX = fieldsizeX;
    if (countDown == 0) {
        s.countdownRunning = false;
        s.lastResult = LastResult::None;
        s.state = statusAfter(GamePlayer::Playing);
        Q_EMIT screen_.displayCountdown(QString());
        Q_EMIT startPlayTime();
        return;
    }
    if (!s.countdownRunning) {
        s.countdownRunning = true;
        s.countdownIsStart = true;
        s.watchedGameRunning = s.watching;
        s.lastResult = LastResult::None;
        Q_EMIT changeFieldsizeX(fieldsizeX);
        Q_EMIT screen_.resetGui(s.joined(false, false));
        showGame();
    }
    Q_EMIT screen_.displayCountdown(ClientTexts::startingIn(countDown));
}

// countDown -1 means paused, 0 means resumed, and a positive value counts down to the resume. Only
// a pause or resume sent for the own connection changes the own status.
void ClientGame::processGamePause(const PayloadCodec::Pause& pause) {
    const int connId = pause.clientId;
    const int countDown = pause.countDown;
    ClientSession& s = session_;
    if (countDown == -1) {
        s.countdownRunning = false;
        if (connId == s.ownConnId) {
            s.state = GamePlayer::Pausing;
        }
        Q_EMIT screen_.setGuiBaseState(GuiState::Game, ClientTexts::paused());
        Q_EMIT pausePlayTime(true);
    } else if (countDown == 0) {
        s.countdownRunning = false;
        if (connId == s.ownConnId) {
            s.state = GamePlayer::Playing;
        }
        Q_EMIT screen_.displayCountdown(QString());
        Q_EMIT pausePlayTime(false);
    } else {
        if (!s.countdownRunning) {
            s.countdownRunning = true;
            s.countdownIsStart = false;
            showGame();
        }
        Q_EMIT screen_.displayCountdown(ClientTexts::resumingIn(countDown));
    }
}

// Returns to the lobby whatever was running, with the play time stopped and any countdown text
// cleared.
void ClientGame::processGameRestart(int /*connId*/) {
    ClientSession& s = session_;
    s.state = statusAfter(GamePlayer::Waiting);
    s.watchedGameRunning = false;
    Q_EMIT stopPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT screen_.displayCountdown(QString());
    // A countdown under way: the start was called off, somebody is no longer Ready.
    s.lastResult = s.countdownRunning ? LastResult::StartAborted : LastResult::Restarted;
    s.countdownRunning = false;
    Q_EMIT screen_.setGuiBaseState(GuiState::Lobby, ClientTexts::lobby(s));
}

// Only a client that actually played saves a highscore line; spectators and watchers do not.
void ClientGame::processGameOver(const PayloadCodec::GameOver& over) {
    const int score = over.score;
    const QString& playtime = over.playtime;
    ClientSession& s = session_;
    if (s.state != GamePlayer::Spectating && !s.watching) {
        saveHighscore(score, over.lines, playtime);
    }
    s.state = statusAfter(GamePlayer::Waiting);
    s.watchedGameRunning = false;
    s.lastResult = LastResult::Scored;
    s.lastScore = score;
    Q_EMIT stopPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT setScore(score, false);
    Q_EMIT setPlaytime(playtime, false);
    Q_EMIT screen_.setGuiBaseState(
        GuiState::Game, s.watching ? ClientTexts::watching(s) : ClientTexts::lastResult(s));
    Q_EMIT gameOver(score, over.lines, playtime);
}

// The names come from the session's playing players; a list that is too long is skipped silently,
// while a failed write shows an error.
void ClientGame::saveHighscore(int score, int lines, const QString& playtime) {
    const QStringList names = session_.players.playing();
    // A line without players could never be read back.
    if (names.isEmpty() || names.size() > HighscoreFile::kMaxPlayers) {
        return;
    }
    if (!highscores_.append(score, lines, playtime, names)) {
        Q_EMIT screen_.displayError(ClientTexts::highscoreNotSaved(), false);
    }
}

// The block is placed with the width of the last start or state.
void ClientGame::processNewBlock(const BlockRecord& block) {
    Q_EMIT createdNewBlock(block, session_.fieldsizeX);
}

// Sent when joining a game already under way. The rejoining flag is consumed here, so only the
// first state after a rejoin counts as coming back: that state restores Playing and shows no text,
// while others show the watcher or spectator text.
void ClientGame::processGameState(const PayloadCodec::GameState& state) {
    const int fieldsizeX = state.fieldsizeX;
    ClientSession& s = session_;
    s.fieldsizeX = fieldsizeX;
    const bool back = std::exchange(s.rejoining, false);
    if (back) {
        s.state = GamePlayer::Playing;
    }
    s.watchedGameRunning = s.watching;
    Q_EMIT changeFieldsizeX(fieldsizeX);
    Q_EMIT screen_.resetGui(s.joined(false, !back));
    Q_EMIT screen_.setGuiBaseState(
        GuiState::Game,
        back ? QString() : (s.watching ? ClientTexts::watching(s) : ClientTexts::spectating()));
    Q_EMIT startPlayTime();
    Q_EMIT setRotation(true);
    Q_EMIT setScore(state.score, true);
    Q_EMIT setPlaytime(state.playtime, true);

    // The landed cells are rebuilt first, then each moving block is added on top of them.
    const std::vector<FieldCell> landed = FieldImage::unpack(state.field, fieldsizeX);
    Q_EMIT createdField(fieldsizeX, QList<FieldCell>(landed.begin(), landed.end()));
    for (const BlockRecord& block : state.blocks) {
        Q_EMIT createdNewBlock(block, fieldsizeX);
    }

    // Goes through the pause handler, so the paused text replaces the one set above and the play
    // time started earlier is paused.
    if (state.paused) {
        processGamePause({-1, -1});  // -1 is nobody's connection: the own status stays
    }
}
