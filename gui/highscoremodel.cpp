/*
 * Holds the highscore lists per player count and the kept replay files, and cuts them into pages
 * of kRows for the screen. load and loadKept replace their data whole; page_ and keptPage_ choose
 * the slice that rows() and keptRows() return.
 */
#include "highscoremodel.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "game/replayfile.h"

void HighscoreModel::load(HighscoreFile::Lists lists) {
    lists_ = std::move(lists);
}

void HighscoreModel::setPage(int players) {
    // Out-of-range counts are pulled in: 0 becomes 1, and anything above kMaxPlayers becomes
    // kMaxPlayers.
    page_ = std::clamp(players, 1, HighscoreFile::kMaxPlayers);
}

void HighscoreModel::step(bool forward) {
    page_ = neighbour(page_, forward);
}

QList<const GameResult*> HighscoreModel::rows() const {
    QList<const GameResult*> out;
    // Pages count from 1, so page p reads lists_[p - 1].
    for (const auto& r : lists_[page_ - 1]) {
        if (out.size() == kRows) {
            break;
        }
        out.append(r.get());
    }
    return out;
}

void HighscoreModel::loadKept(const QString& folder) {
    kept_.clear();
    keptPage_ = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.qrpl")}, QDir::Files | QDir::Readable);
    for (const QFileInfo& f : files) {
        // The score stays -1 and the time is the file's last change unless the name parses.
        KeptGame game{f.filePath(), f.lastModified(), -1};
        if (const std::optional<ReplayFile::StoredName> name =
                ReplayFile::storedName(f.fileName())) {
            game.when = name->when;
            game.score = name->score;
        }
        kept_.append(game);
    }
    // Kept in the same minute with the same score: "-2" came after the plain name, "-10"
    // after "-9".
    QCollator numeric;
    numeric.setNumericMode(true);
    const auto stem = [](const QString& path) { return QFileInfo(path).completeBaseName(); };
    std::stable_sort(kept_.begin(), kept_.end(), [&](const KeptGame& a, const KeptGame& b) {
        // Newest first. On equal times the numeric descending compare puts "-10" before "-9", then
        // "-2", then the plain name.
        return a.when != b.when ? a.when > b.when : numeric.compare(stem(a.path), stem(b.path)) > 0;
    });
}

int HighscoreModel::keptPages() const {
    // Rounds up, with at least one page even when empty: 21 files give 3 pages.
    return std::max(1, int((kept_.size() + kRows - 1) / kRows));
}

void HighscoreModel::stepKept(bool forward) {
    // Going back adds pages - 1 instead of subtracting, so the value never goes negative: with 3
    // pages, page 0 steps back to 2.
    keptPage_ = (keptPage_ + (forward ? 1 : keptPages() - 1)) % keptPages();
}

QList<HighscoreModel::KeptGame> HighscoreModel::keptRows() const {
    return kept_.mid(qsizetype(keptPage_) * kRows, kRows);
}
