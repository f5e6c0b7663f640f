/*
 * Replays a recorded game by feeding its records into a fresh GameSimulation that runs on a
 * hand-set clock and the recorded seed. Run::tick pulls steps from the reader and turns them into
 * pending quiet ticks or pending key counters, then plays one simulation tick per call. Sink
 * copies the game-over result into the outcome and forwards every event to an optional listener.
 * finish compares the error, result and tick count with the recording to set matches, and play
 * drives a Run until tick returns false.
 */
#include "replayplayer.h"

namespace ReplayPlayer {

// Hears the end of the game and passes everything on to whoever shows it.
class Run::Sink : public GameEvents {
public:
    Sink(Outcome& out, GameEvents* events) : out_(out), events_(events) {}
    void newBlock(const GameBlock& block) override {
        if (events_) {
            events_->newBlock(block);
        }
    }
    void blocksMoved(const QList<GameBlock*>& blocks, const QList<int>& activeIds) override {
        if (events_) {
            events_->blocksMoved(blocks, activeIds);
        }
    }
    void blocksMerged(const QList<GameBlock*>& blocks) override {
        if (events_) {
            events_->blocksMerged(blocks);
        }
    }
    void gameOver(int score, int lines, const QString& playtime) override {
        // The result is stored before forwarding, so tick sees it right after the playTick that
        // ended the game.
        out_.result = ReplayFile::Result{score, lines, playtime};
        if (events_) {
            events_->gameOver(score, lines, playtime);
        }
    }

private:
    Outcome& out_;
    GameEvents* events_;
};

// Members are built in declaration order: replay_ is moved in first, so the clamp and the seed
// read the moved-in copy. With a 500-tick recording, any larger limit still stops at 500.
Run::Run(ReplayFile::Replay replay, GameEvents* events, qint64 maxTicks)
    : replay_(std::move(replay)),
      maxTicks_(std::min(maxTicks, replay_.ticks)),
      random_(replay_.seed),
      sink_(std::make_unique<Sink>(out_, events)),
      sim_(random_, clock_),
      steps_(replay_) {
    sim_.setEvents(sink_.get());
    // A seat that fails leaves an error, and the first tick then finishes the run.
    for (const ReplayFile::Seat& s : replay_.seats) {
        seat(s);
        if (GamePlayer* p = sim_.player(s.slot)) {
            p->setSpawn(s.spawnColumn, s.spawnRow);
        }
    }
    sim_.startGame(replay_.columns);
}

Run::~Run() {
    // Detached so that nothing the simulation does while it is torn down reaches the sink or the
    // outside listener.
    sim_.setEvents(nullptr);
}

bool Run::tick() {
    while (!finished_) {
        if (!out_.error.isEmpty()) {
            finish();
            break;
        }
        // Pending quiet ticks are played one per call. Reaching maxTicks_ with ticks still owed is
        // an error, and the continue lets the error branch finish the run.
        if (quiet_ > 0) {
            --quiet_;
            if (out_.ticks >= maxTicks_) {
                out_.error = QStringLiteral("stopped after %1 ticks").arg(out_.ticks);
                continue;
            }
            playTick();
            // A run that ended on this tick still returns true; the next call returns false.
            if (out_.result) {
                finish();
            }
            return true;
        }
        // Key counters wait until the ticks before them have been played. Each bit of changed
        // picks a slot whose counter is overwritten; changed 0b101 sets slots 0 and 2.
        if (keys_) {
            for (int slot = 0; slot < ReplayFile::kSlots && out_.error.isEmpty(); ++slot) {
                if (keys_->changed & (1 << slot)) {
                    if (GamePlayer* p = sim_.player(slot)) {
                        p->keyCount() = keys_->keys[std::size_t(slot)];
                    } else {
                        out_.error = QStringLiteral("keys for the empty slot %1").arg(slot);
                    }
                }
            }
            keys_.reset();
            quiet_ = 1;  // the tick that carries them out
            continue;
        }
        ReplayFile::Step step;
        // Running out of records ends the run, and finish takes up any read error.
        if (!steps_.next(step)) {
            finish();
            break;
        }
        apply(step);
    }
    return false;
}

void Run::finish() {
    // An error found earlier is kept in place of the reader's.
    if (!steps_.error().isEmpty() && out_.error.isEmpty()) {
        out_.error = steps_.error();
    }
    // The run only matches with the exact recorded tick count, so ending a tick early or late
    // fails even with an equal score.
    out_.matches =
        out_.error.isEmpty() && out_.result == replay_.result && out_.ticks == replay_.ticks;
    finished_ = true;
}

void Run::seat(const ReplayFile::Seat& s) {
    // The slot stands for the connection: the simulation only tells them apart.
    if (!sim_.addPlayer(
            s.slot, s.slot, 0,
            std::make_unique<GamePlayer>(s.slot, s.name, s.colour, false, GamePlayer::Playing))) {
        out_.error = QStringLiteral("slot %1 is taken").arg(s.slot);
    }
}

void Run::apply(const ReplayFile::Step& step) {
    using Kind = ReplayFile::Step::Kind;
    switch (step.kind) {
        case Kind::Ticks:
            // Ticks and Keys both name ticks to play before anything else; Keys also keeps the
            // step so its counters are set afterwards.
            quiet_ = step.value;
            break;
        case Kind::Keys:
            quiet_ = step.value;
            keys_ = step;
            break;
        case Kind::Begin:
            clock_.set(step.value);
            sim_.beginPlay();
            break;
        case Kind::Pause:
        case Kind::Resume:
            clock_.set(step.value);
            sim_.setPaused(step.kind == Kind::Pause);
            break;
        case Kind::Join:
            seat(step.seat);
            // tick only applies steps while the error is empty, so an error here can only come
            // from this seat failing, and then the join is not set up.
            if (out_.error.isEmpty()) {
                sim_.player(step.seat.slot)->setSpawn(step.seat.spawnColumn, 0);
                sim_.dealBlocks(step.seat.slot);
            }
            break;
        case Kind::Leave:
            leave(step.seat.slot);
            break;
        case Kind::Away:
        case Kind::Back:
            if (GamePlayer* p = sim_.player(step.seat.slot)) {
                p->setAway(step.kind == Kind::Away);
                if (step.kind == Kind::Back) {
                    p->resetKeys(true);  // its client counts from 0 again
                }
            } else {
                out_.error = QStringLiteral("nobody in the empty slot %1").arg(step.seat.slot);
            }
            break;
    }
}

void Run::leave(int slot) {
    const GamePlayer* p = sim_.player(slot);
    if (!p) {
        out_.error = QStringLiteral("nobody leaves the empty slot %1").arg(slot);
        return;
    }
    // The falling block's cells are released on the field before the player is taken out.
    if (p->currentBlock()) {
        sim_.field().releaseCells(*p->currentBlock());
    }
    sim_.takePlayer(slot);
}

void Run::playTick() {
    ++out_.ticks;
    // Only the last tick's reading counts for the play time.
    if (out_.ticks == replay_.ticks) {
        clock_.set(replay_.endMs);
    } else {
        clock_.advance(GameSimulation::kTickMs);
    }
    sim_.mainLoop();
}

Outcome play(const ReplayFile::Replay& replay, qint64 maxTicks) {
    Run run(replay, nullptr, maxTicks);
    // tick does all the work; the loop ends once it returns false.
    while (run.tick()) {
    }
    return run.outcome();
}

QString describe(const std::optional<ReplayFile::Result>& result) {
    if (!result) {
        return QStringLiteral("no end of the game");
    }
    return QStringLiteral("score %1, %2 lines, play time %3")
        .arg(result->score)
        .arg(result->lines)
        .arg(result->playtime);
}

}  // namespace ReplayPlayer
