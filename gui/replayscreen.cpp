/*
 * Plays a kept game in the game view. A ReplayViewer reads the file into the scene's field, and a
 * timer calls catchUp every GameSimulation tick. The viewer's signals push score, playtime, status
 * lines and the player list into the session. open() records the stack to come back to and makes
 * Game the base state, key() steers playback, and leave() stops it all and rebuilds that stack. At
 * the end a game-over text compares the played result with the recorded one.
 */
#include "gui/replayscreen.h"

#include <QFile>
#include <QFileInfo>

#include "gui/guisession.h"
#include "gui/scene/scenefield.h"

ReplayScreen::ReplayScreen(SceneField& scene, GuiSession& session, TimerSource& timers,
                           QObject* parent)
    : QObject(parent),
      scene_(scene),
      session_(session),
      viewer_(scene.field(), timers.clock()),
      pace_(timers.makeTimer(false, [this] { viewer_.catchUp(); })) {
    connect(&viewer_, &ReplayViewer::changed, this, &ReplayScreen::show);
    connect(&viewer_, &ReplayViewer::playersChanged, this, &ReplayScreen::showPlayers);
    connect(&viewer_, &ReplayViewer::reachedEnd, this, &ReplayScreen::showEnd);
}

ReplayScreen::~ReplayScreen() = default;

bool ReplayScreen::open(const QString& path) {
    GuiStack& stack = session_.stack();
    // Another replay opened over one keeps the way back of the first.
    const QList<GuiState> from = session_.playback() ? returnTo_ : stack.states();
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        // Reading one byte more than kMaxBytes means an oversized file arrives longer than the
        // limit instead of being cut to it.
        error = viewer_.open(file.read(ReplayFile::kMaxBytes + 1));
    }
    // On failure only the error is shown: the screen, the running replay and returnTo_ stay as
    // they were.
    if (!error.isEmpty()) {
        stack.displayError(
            tr("The replay %1 cannot be played: %2").arg(QFileInfo(path).fileName(), error), false);
        return false;
    }
    returnTo_ = from;
    // The reset must come before the field width is set, so the scene and session start from the
    // replay's columns.
    session_.resetGui(JoinedGame{.newPlayers = true, .maxPlayers = viewer_.places()});
    scene_.reset();
    scene_.setFieldsizeX(viewer_.columns());
    session_.setFieldsizeX(viewer_.columns());
    showPlayers();
    stack.setBaseState(GuiState::Game, QString());
    // The timer starts only after the scene is set up, so catchUp never runs on a half-reset
    // field.
    pace_->start(GameSimulation::kTickMs);
    show();
    return true;
}

void ReplayScreen::key(int key) {
    switch (key) {
        case Qt::Key_Space:
            viewer_.setPaused(!viewer_.paused());
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Stepping pauses first: Right advances one piece, Down one tick.
            viewer_.setPaused(true);
            if (key == Qt::Key_Right) {
                viewer_.stepPiece();
            } else {
                viewer_.step();
            }
            break;
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_4:
        case Qt::Key_8:
            // key minus Key_0 turns the digit into the speed, e.g. Key_4 gives 4. Other digits
            // fall to the default and are ignored.
            viewer_.setSpeed(key - Qt::Key_0);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            viewer_.changeSpeed(key == Qt::Key_Plus);
            break;
        case Qt::Key_Tab:
            viewer_.followNext();
            break;
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
            leave();
            break;
        default:
            break;
    }
}

void ReplayScreen::leave() {
    // Outside playback this does nothing, so an extra Escape is harmless.
    if (!session_.playback()) {
        return;
    }
    pace_->stop();
    viewer_.close();
    session_.setPlaybackLines({});
    session_.resetGui(JoinedGame{.newPlayers = true});
    scene_.reset();
    GuiStack& stack = session_.stack();
    // Opened over the intro, a notice or from the command line: the main menu.
    if (returnTo_.isEmpty() || returnTo_.first() != GuiState::MainMenu) {
        returnTo_ = {GuiState::MainMenu};
    }
    // The first saved state becomes the base, and the rest are pushed back in order. For example,
    // {MainMenu, HighscoreMenu} comes back to the highscore screen over the main menu.
    stack.setBaseState(returnTo_.first(), QString());
    for (qsizetype i = 1; i < returnTo_.size(); ++i) {
        stack.push(returnTo_[i], false);
    }
    returnTo_.clear();
}

QString ReplayScreen::statusLine() const {
    QStringList parts;
    if (viewer_.ended()) {
        parts << tr("Replay ended");
    } else if (viewer_.paused()) {
        parts << tr("Replay paused");
    } else {
        parts << tr("Replay at %1x").arg(viewer_.speed());
    }
    if (!viewer_.followedName().isEmpty()) {
        parts << tr("following %1").arg(viewer_.followedName());
    }
    parts << tr("Lines: %1").arg(viewer_.lines());
    return parts.join(QStringLiteral("  ·  "));
}

QString ReplayScreen::keysLine() {
    return tr(
        "Space pause  ·  Right piece  ·  Down tick  ·  1 2 4 8 speed  ·  Tab follow  ·  "
        "Esc back");
}

void ReplayScreen::show() {
    // Signals arriving after close() are ignored here.
    if (!viewer_.active()) {
        return;
    }
    session_.setScore(viewer_.score(), false);
    session_.setPlaytime(viewer_.playtime(), false);
    session_.setPlaybackLines({statusLine(), keysLine()});
}

void ReplayScreen::showPlayers() {
    const PayloadCodec::PlayerList players = viewer_.players();
    session_.updatePlayerlist(players);
    // Played here: nothing travels, no delay.
    session_.updatePinglist({players.connIds, QList<int>(players.connIds.size(), 0)});
}

void ReplayScreen::showEnd() {
    pace_->stop();
    // As a game over: the result, and the camera turns around the field.
    scene_.setRotation(true);
    const ReplayPlayer::Outcome out = viewer_.outcome();
    const auto figures = [](const ReplayFile::Result& r) {
        return tr("Score %1  ·  Lines %2  ·  Time %3").arg(r.score).arg(r.lines).arg(r.playtime);
    };
    QString text = tr("GAME OVER");
    // Without a result only "GAME OVER" shows. When the played outcome differs, the recorded
    // figures follow below it.
    if (out.result) {
        text += QStringLiteral("\n") + figures(*out.result);
    }
    if (!out.matches) {
        text += QStringLiteral("\n\n") + tr("The recorded game ended otherwise:") +
                QStringLiteral("\n") + figures(viewer_.recorded());
    }
    // The text is passed as the Game base state's message, the same way a real game over is shown.
    session_.stack().setBaseState(GuiState::Game, text);
    show();
}
