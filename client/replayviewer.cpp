/*
 * Plays a kept game into a ClientField so that the view draws it as it draws a networked game.
 * open reads the bytes, counts the slots anyone takes, and builds a ReplayPlayer::Run whose
 * simulation reports through Feed. Feed turns new, moved and merged blocks into the field's
 * process calls and counts landings. catchUp, step and stepPiece all tick the run through play,
 * and afterTicks then refreshes whom the camera follows and emits the signals. Pacing keeps a
 * clock anchor and a count of ticks played since it, and any speed or pause change resets both.
 */
#include "client/replayviewer.h"

#include <algorithm>

#include "game/blockrecords.h"

// The simulation's events as the server's messages would bring them.
class ReplayViewer::Feed : public GameEvents {
public:
    // The field needs the width for each new block, and open sets it from the replay before the
    // run starts.
    explicit Feed(ReplayViewer& viewer) : viewer_(viewer) {}
    int columns = 0;

    void newBlock(const GameBlock& block) override {
        viewer_.field_.processNewBlock(BlockRecord::of(block), columns);
    }
    // The followed player's block id goes along, so the field moves the camera with that block as
    // it would with its own.
    void blocksMoved(const QList<GameBlock*>& blocks, const QList<int>&) override {
        viewer_.field_.processMoveBlocks(GameMovement::of(blocks), viewer_.followedBlock());
    }
    // play(untilLanding) compares this counter before and after each tick to stop at a landing.
    void blocksMerged(const QList<GameBlock*>& blocks) override {
        ++viewer_.landings_;
        viewer_.field_.processMergeBlocks(GameMovement::of(blocks));
    }
    // The end figures come from the run's outcome, so nothing is kept here.
    void gameOver(int, int, const QString&) override {}

private:
    ReplayViewer& viewer_;
};

ReplayViewer::ReplayViewer(ClientField& field, const Clock& clock, QObject* parent)
    : QObject(parent), field_(field), clock_(clock), feed_(std::make_unique<Feed>(*this)) {}

ReplayViewer::~ReplayViewer() = default;

// The bytes are checked before anything is reset, so a refused file leaves the running replay as
// it was.
QString ReplayViewer::open(const QByteArray& bytes) {
    ReplayFile::ReadResult read = ReplayFile::read(bytes);
    if (!read.replay) {
        return read.error;
    }
    run_.reset();
    field_.reset();
    const ReplayFile::Replay& replay = *read.replay;
    // places_ counts starting seats and every later Join, so slots taken mid-game are listed from
    // the start; a separate Steps walk finds them before the run consumes the records.
    places_ = 1;
    for (const ReplayFile::Seat& s : replay.seats) {
        places_ = std::max(places_, s.slot + 1);
    }
    ReplayFile::Steps steps(replay);
    ReplayFile::Step step;
    while (steps.next(step)) {
        if (step.kind == ReplayFile::Step::Kind::Join) {
            places_ = std::max(places_, step.seat.slot + 1);
        }
    }
    feed_->columns = replay.columns;
    followed_ = replay.seats.isEmpty() ? -1 : replay.seats.constFirst().slot;
    paused_ = false;
    speed_ = 1;
    landings_ = 0;
    // The run deals the first blocks into the copy as it is made.
    run_ = std::make_unique<ReplayPlayer::Run>(std::move(*read.replay), feed_.get());
    // This is taken after the run exists, so afterTicks compares against the starting roster and
    // not an empty one.
    lastNames_ = names();
    restartPace();
    Q_EMIT playersChanged();
    Q_EMIT changed();
    return {};
}

void ReplayViewer::close() {
    if (!run_) {
        return;
    }
    run_.reset();
    followed_ = -1;
    field_.reset();
    Q_EMIT changed();
}

QString ReplayViewer::followedName() const {
    const GamePlayer* p = run_ ? run_->simulation().player(followed_) : nullptr;
    return p ? p->name() : QString();
}

int ReplayViewer::score() const {
    if (!run_) {
        return 0;
    }
    // Once the run has a result, the recorded figures replace the live ones.
    if (run_->outcome().result) {
        return run_->outcome().result->score;
    }
    // As the HUD counts during a game: line points and a point a second.
    const GameSimulation& sim = run_->simulation();
    // For example, 1200 line points at 65400 ms show as 1265.
    return sim.score() + int(sim.playtimeMs() / 1000);
}

int ReplayViewer::lines() const {
    if (!run_) {
        return 0;
    }
    return run_->outcome().result ? run_->outcome().result->lines : run_->simulation().lines();
}

QString ReplayViewer::playtime() const {
    if (!run_) {
        return {};
    }
    return run_->outcome().result ? run_->outcome().result->playtime
                                  : GameSimulation::playtimeText(run_->simulation().playtimeMs());
}

PayloadCodec::PlayerList ReplayViewer::players() const {
    PayloadCodec::PlayerList list;
    if (!run_) {
        return list;
    }
    // Empty slots below places_ keep their place, with connection id -1 and status Empty.
    for (int slot = 0; slot < places_; ++slot) {
        const GamePlayer* p = run_->simulation().player(slot);
        list.connIds << (p ? slot : -1);
        list.names << (p ? p->name() : QString());
        list.colors << (p ? p->colour() : 0);
        list.status << (p ? int(GamePlayer::Playing) : int(GamePlayer::Empty));
    }
    return list;
}

ReplayPlayer::Outcome ReplayViewer::outcome() const {
    return run_ ? run_->outcome() : ReplayPlayer::Outcome{};
}

ReplayFile::Result ReplayViewer::recorded() const {
    return run_ ? run_->replay().result : ReplayFile::Result{};
}

void ReplayViewer::catchUp() {
    if (!run_ || paused_ || run_->finished()) {
        return;
    }
    // A speed of 2 plays ticks twice as fast as the clock would give them.
    const qint64 due = (clock_.nowMs() - anchorMs_) * speed_ / GameSimulation::kTickMs;
    qint64 wanted = due - paced_;
    // For example, with due 100 and paced_ 5, wanted is 95, so paced_ becomes 20 and 80 ticks are
    // played.
    if (wanted > kMaxTicksPerCall) {
        // Behind by more than a call plays: the rest is let go, not caught up.
        paced_ += wanted - kMaxTicksPerCall;
        wanted = kMaxTicksPerCall;
    }
    paced_ += play(wanted);
}

void ReplayViewer::setPaused(bool paused) {
    if (!run_ || paused == paused_) {
        return;
    }
    paused_ = paused;
    restartPace();
    Q_EMIT changed();
}

void ReplayViewer::step() {
    if (run_ && paused_) {
        // Single ticks only while paused, so they do not fight the pace.
        play(1);
    }
}

void ReplayViewer::stepPiece() {
    if (run_ && paused_) {
        play(kMaxTicksPerPiece, true);
    }
}

void ReplayViewer::setSpeed(int speed) {
    // s is the largest power of two no greater than speed and kMaxSpeed. For example, 5 gives 4,
    // and 0 or 1 gives 1. Halving from 1 asks for 0 and stays at 1, so nothing is emitted.
    int s = 1;
    while (s * 2 <= std::min(speed, kMaxSpeed)) {
        s *= 2;
    }
    if (s == speed_) {
        return;
    }
    speed_ = s;
    restartPace();
    Q_EMIT changed();
}

void ReplayViewer::changeSpeed(bool faster) {
    setSpeed(faster ? speed_ * 2 : speed_ / 2);
}

void ReplayViewer::followNext() {
    if (!run_) {
        return;
    }
    // The search starts after the followed slot and wraps around. With followed 2 it tries 3, 0,
    // 1, 2; with -1 it tries 1, 2, 3, 0. If only the current player is left, follow sees the same
    // slot and does nothing.
    for (int i = 1; i <= GameSimulation::kSlots; ++i) {
        const int slot = (std::max(followed_, 0) + i) % GameSimulation::kSlots;
        if (run_->simulation().player(slot)) {
            follow(slot);
            return;
        }
    }
}

qint64 ReplayViewer::play(qint64 n, bool untilLanding) {
    if (!run_ || n <= 0 || run_->finished()) {
        return 0;
    }
    const int landings = landings_;
    qint64 played = 0;
    // run_->tick() false stops early. Its ticks can fire blocksMerged, which raises landings_ and
    // ends a stepPiece.
    while (played < n && (!untilLanding || landings_ == landings) && run_->tick()) {
        ++played;
    }
    afterTicks(played);
    return played;
}

void ReplayViewer::afterTicks(qint64 played) {
    const QStringList now = names();
    if (now != lastNames_) {
        lastNames_ = now;
        // The followed player left, so the camera moves to the next one present.
        if (!run_->simulation().player(followed_)) {
            followNext();
        }
        Q_EMIT playersChanged();
    }
    if (played > 0 || run_->finished()) {
        Q_EMIT changed();
    }
    // play returns early on a finished run, so this fires in the call whose ticks reached the end.
    if (run_->finished()) {
        Q_EMIT reachedEnd();
    }
}

void ReplayViewer::restartPace() {
    // Counting restarts from now, so time that passed before a pause or speed change is not
    // replayed at the new rate.
    anchorMs_ = clock_.nowMs();
    paced_ = 0;
}

void ReplayViewer::follow(int slot) {
    if (slot == followed_) {
        return;
    }
    followed_ = slot;
    // The camera turns to the new player's block before the next move.
    field_.processMoveBlocks({}, followedBlock());
    Q_EMIT changed();
}

QList<int> ReplayViewer::followedBlock() const {
    const GamePlayer* p = run_ ? run_->simulation().player(followed_) : nullptr;
    // The field takes a one-element list, with -1 when nobody or no block is followed.
    return {p && p->currentBlock() ? p->currentBlock()->id() : -1};
}

QStringList ReplayViewer::names() const {
    QStringList out;
    // Every slot is listed, not only those below places_, so any arrival or departure changes the
    // list.
    for (int slot = 0; slot < GameSimulation::kSlots; ++slot) {
        const GamePlayer* p = run_ ? run_->simulation().player(slot) : nullptr;
        out << (p ? p->name() : QString());
    }
    return out;
}
