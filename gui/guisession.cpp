/*
 * Holds what the screens show and keeps it in step with the client's calls and with three timers
 * of its own: a one-second tick for frame rate and play time, the pulse for carets, the pause sign
 * and the wheel, and the tick that moves the intro or the credits. State changes arrive through
 * the stack, whose applied and changed signals are relayed. applied first recomputes the cursor
 * and decides whether the second tick runs. Most setters store their value and then emit
 * changed(); setInviteCode, setFieldsizeX, addPointLabel, blink and the play-time calls emit
 * nothing themselves.
 */
#include "gui/guisession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

#include "game/gamedisplay.h"
#include "gui/media/soundeffects.h"

// The three timers call back into this object through lambdas, and the stack, chat, labels and
// score all read the clock the timers come from. With showIntro the intro becomes the base state
// and its clock-paced playback starts at once; otherwise the main menu is the base.
GuiSession::GuiSession(TimerSource& timers, bool showIntro, int viewHeight, QObject* parent)
    : QObject(parent),
      timers_(timers),
      stack_(timers),
      chat_(timers.clock()),
      labels_(timers.clock()),
      score_(timers.clock()),
      fpsTimer_(timers.makeTimer(false, [this] { updateFPS(); })),
      pulseTimer_(timers.makeTimer(false, [this] { blink(); })),
      viewHeight_(viewHeight),
      introTimer_(timers.makeTimer(false, [this] { playVideo(); })) {
    // The intro and the credits both end in showMainMenu, which also stops the video tick.
    connect(&intro_, &IntroSequence::soundRequested, this, &GuiSession::soundRequested);
    connect(&intro_, &IntroSequence::finished, this, &GuiSession::showMainMenu);
    connect(&credits_, &CreditsRoll::finished, this, &GuiSession::showMainMenu);
    // applied is relayed through a private method so the cursor and the second tick already follow
    // the new state when listeners hear stateApplied.
    connect(&stack_, &GuiStack::applied, this, &GuiSession::applied);
    connect(&stack_, &GuiStack::changed, this, &GuiSession::changed);
    if (showIntro) {
        stack_.setBaseState(GuiState::Intro, QString());
        startVideo();
    } else {
        stack_.setBaseState(GuiState::MainMenu, QString());
    }
}

GuiSession::~GuiSession() = default;

// ---------------------------------------------------------------------------
// States

void GuiSession::applied(GuiState state, bool reset) {
    applyCursor();
    // Frame rate and play time are shown only over a game; in the menus the
    // second tick would only wake the view.
    const bool inGame = stack_.base() == GuiState::Lobby || stack_.base() == GuiState::Game;
    if (!inGame) {
        fpsTimer_->stop();
    } else if (!fpsTimer_->isActive()) {
        fpsTimer_->start(kFpsMs);
    }
    Q_EMIT stateApplied(state, reset);
}

void GuiSession::applyCursor() {
    Q_EMIT cursorChanged(ownCursor(), mouseTracking());
}

// Menu and menu-field states track the pointer for everyone. Lobby, and Game with Tab held, track
// it only for the host, who picks players to kick with it.
bool GuiSession::mouseTracking() const {
    const GuiState top = stack_.top();
    return isMenuState(top) || isMenuFieldState(top) || (top == GuiState::Lobby && joined_.host) ||
           (top == GuiState::Game && joined_.host && tab_);
}

// An edit state sits on top of the screen it edits, so the state below it is tested instead. An
// edit state over a menu M gives M; one over a non-menu state gives NoState.
GuiState GuiSession::menuState() const {
    GuiState s = stack_.top();
    if (isEditState(s)) {
        s = stack_.belowTop();
    }
    return isMenuState(s) ? s : GuiState::NoState;
}

void GuiSession::setTabHeld(bool held) {
    tab_ = held;
    applyCursor();
}

// Only a game with new players clears the list and drops every state above the base. Score and
// point labels start over in both cases, and the cursor is recomputed because the host flag may
// have changed.
void GuiSession::resetGui(const JoinedGame& game) {
    if (game.newPlayers) {
        players_.clear();
        stack_.popAboveBase();
    }
    joined_ = game;
    score_.reset();
    labels_.clear();
    applyCursor();
    Q_EMIT gameReset();
    Q_EMIT changed();
}

void GuiSession::setPlaybackLines(QStringList lines) {
    // Unchanged lines emit no changed() and cause no repaint.
    if (lines != playbackLines_) {
        playbackLines_ = std::move(lines);
        Q_EMIT changed();
    }
}

void GuiSession::setWindowed(bool windowed) {
    // The windowed flag feeds ownCursor, so the cursor is sent again.
    windowed_ = windowed;
    applyCursor();
    Q_EMIT changed();
}

void GuiSession::setGamepads(QStringList names) {
    gamepads_ = std::move(names);
    Q_EMIT changed();
}

void GuiSession::setReachability(QString line) {
    reachability_ = std::move(line);
    Q_EMIT changed();
}

void GuiSession::setInviteCode(QString code) {
    inviteCode_ = std::move(code);
}

// Without a code nothing is copied and no message appears; otherwise the stack's message line
// confirms the copy.
void GuiSession::copyInviteCode() {
    if (inviteCode_.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(inviteCode_);
    stack_.displayMessage(tr("Invite code %1 copied to the clipboard.").arg(inviteCode_));
}

// ---------------------------------------------------------------------------
// Intro, credits and pulse

void GuiSession::showMainMenu() {
    // The loop in playVideo checks isActive on every step, so stopping here also ends any catch-up
    // still in progress.
    introTimer_->stop();
    stack_.setBaseState(GuiState::MainMenu, QString());
}

void GuiSession::showCredits() {
    // The base must be About before ticking: playVideo picks intro or credits by the base state.
    stack_.setBaseState(GuiState::About, QString());
    credits_.restart();
    startVideo();
}

// The intro and the credits share the start time and the tick count; both are reset so playVideo
// counts from now.
void GuiSession::startVideo() {
    videoStartMs_ = timers_.clock().nowMs();
    videoTicks_ = 0;
    introTimer_->start(kIntroMs);
}

void GuiSession::playVideo() {
    // Ticks that a slow frame held back are made up, so the intro and the
    // credits keep their pace however fast frames are drawn.
    const qint64 due = (timers_.clock().nowMs() - videoStartMs_) / kIntroMs;
    for (; videoTicks_ < due && introTimer_->isActive(); ++videoTicks_) {
        if (stack_.base() == GuiState::Intro) {
            intro_.tick(viewHeight_);
        } else {
            credits_.tick(viewHeight_);
        }
    }
}

void GuiSession::blink() {
    // Counts 0 to 100 and then wraps to 0. That is 101 steps of kPulseMs (20 ms), about 2 s per
    // cycle. The painters read pulse() when they draw.
    pulse_ = pulse_ >= 100 ? 0 : pulse_ + 1;
}

void GuiSession::startPulse() {
    // Only an idle pulse is started, so a running one keeps its phase.
    if (!pulseTimer_->isActive()) {
        pulseTimer_->start(kPulseMs);
    }
}

void GuiSession::stopPulse() {
    pulseTimer_->stop();
}

// ---------------------------------------------------------------------------
// Players, chat, score

bool GuiSession::kickingPossible() const {
    const GuiState top = stack_.top();
    // The host may kick in the lobby or with Tab held over a game. A one-player game never allows
    // it, and a two-player game allows it only when it is not splitscreen.
    return joined_.host && (top == GuiState::Lobby || (top == GuiState::Game && tab_)) &&
           (joined_.maxPlayers > 2 || (joined_.maxPlayers == 2 && !joined_.splitscreen));
}

// Walks the list places in order and counts those held by the own connection; local 0 returns the
// first such place and local 1 the second. With the own connection at places 1 and 3, local 0
// gives 1, local 1 gives 3 and local 2 gives -1. The post-increment compares before counting.
int GuiSession::ownPosition(int local) const {
    int found = 0;
    for (int i = 0; i < players_.positions(); ++i) {
        const PlayerTable::Player* p = players_.atPosition(i);
        if (p != nullptr && p->connId == joined_.ownConnId && found++ == local) {
            return i;
        }
    }
    return -1;
}

void GuiSession::updatePlayerlist(const PayloadCodec::PlayerList& list) {
    players_.update(list);
    Q_EMIT playersChanged();
    Q_EMIT changed();
}

// Pings change no names or places, so only changed() is emitted.
void GuiSession::updatePinglist(const PayloadCodec::PingList& list) {
    players_.updatePings(list);
    Q_EMIT changed();
}

void GuiSession::removePlayer(int connId) {
    players_.removeConnection(connId);
    Q_EMIT playersChanged();
    Q_EMIT changed();
}

// Ids of 0 and up are list places, with "?" shown when the place is empty. Other ids are matched
// against ChatSender's kinds, and only joins and leaves play the user sound. An id that matches
// none adds no line but still emits changed().
void GuiSession::displayChatMessage(int playerId, QString message) {
    if (playerId >= 0) {
        const PlayerTable::Player* p = players_.atPosition(playerId);
        chat_.add(QLatin1Char('[') + (p != nullptr ? p->name : QStringLiteral("?")) +
                  QStringLiteral("] ") + message);
    } else if (playerId == ChatSender::kStatsUploaded || playerId == ChatSender::kPlayerJoined ||
               playerId == ChatSender::kPlayerLeft) {
        chat_.add(tr("Notice") + QStringLiteral(": ") + message);
        if (playerId != ChatSender::kStatsUploaded) {
            Q_EMIT soundRequested(Sound::User);
        }
    } else if (playerId == ChatSender::kStatsFailed) {
        chat_.add(tr("Error") + QStringLiteral(": ") + message);
    } else if (playerId == ChatSender::kWatcher) {
        chat_.add(message);
    }
    Q_EMIT changed();
}

void GuiSession::resetChat() {
    chat_.clear();
    Q_EMIT changed();
}

void GuiSession::startPlayTime() {
    score_.start();
}

void GuiSession::pausePlayTime(bool paused) {
    score_.pause(paused);
}

// The play-time calls pass straight to the score board and emit no changed().
void GuiSession::stopPlayTime() {
    score_.stop();
}

void GuiSession::setScore(int score, bool add) {
    score_.setScore(score, add);
    Q_EMIT changed();
}

void GuiSession::setPlaytime(QString playtime, bool add) {
    score_.setPlaytime(playtime, add);
    Q_EMIT changed();
}

// fpsTimer_ drives this every kFpsMs, and applied lets it run only with Lobby or Game as the base.
void GuiSession::updateFPS() {
    score_.secondTick();
}

// One event adds the points to the score and raises a label at that row.
void GuiSession::addPointLabel(int points, int row) {
    score_.addLinePoints(points);
    labels_.add(points, row);
}

void GuiSession::setFieldsizeX(int columns) {
    fieldsizeX_ = columns;
}

// ---------------------------------------------------------------------------
// Server list

void GuiSession::setRetrieving(bool on) {
    // The pulse runs exactly as long as the list is being fetched.
    retrieving_ = on;
    if (on) {
        startPulse();
    } else {
        stopPulse();
    }
}

// The model gets the result first in every case. ResultNone and MasterListReceived mean fetching
// goes on, so the pulse starts unless it already runs; any other result ends it.
void GuiSession::processMasterserverResult(MasterserverResult result) {
    servers_.setResult(result);
    if (result == MasterserverResult::ResultNone ||
        result == MasterserverResult::MasterListReceived) {
        if (!retrieving_) {
            setRetrieving(true);
        }
    } else {
        setRetrieving(false);
    }
    Q_EMIT serversChanged();
    Q_EMIT changed();
}

void GuiSession::addServer(ServerData server) {
    servers_.add(std::move(server));
    Q_EMIT serversChanged();
    Q_EMIT changed();
}

void GuiSession::beginLanRound() {
    // Signals only when the model's round returns true.
    if (servers_.beginLanRound()) {
        Q_EMIT serversChanged();
        Q_EMIT changed();
    }
}
