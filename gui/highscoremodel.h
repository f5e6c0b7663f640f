#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "client/highscorefile.h"

// The highscore screen's data: one page per number of players (1 to 4,
// wrapping), the ten best games of each, highest score first; or the games
// whose replays are kept, newest first, ten a page.
class HighscoreModel {
public:
    static constexpr int kRows = 10;

    struct KeptGame {
        QString path;
        QDateTime when;
        int score = -1;  // -1: the file's name does not say
    };

    void load(HighscoreFile::Lists lists);
    int page() const { return page_; }
    void setPage(int players);
    void step(bool forward);
    static int neighbour(int page, bool forward) { return (page + (forward ? 0 : 2)) % 4 + 1; }
    QList<const GameResult*> rows() const;

    // Every replay in folder; a file not named by the game counts from its
    // last change.
    void loadKept(const QString& folder);
    bool showingKept() const { return showingKept_; }
    void setShowingKept(bool on) { showingKept_ = on; }
    int keptPage() const { return keptPage_; }
    int keptPages() const;
    void stepKept(bool forward);
    QList<KeptGame> keptRows() const;

private:
    HighscoreFile::Lists lists_;
    int page_ = 1;
    QList<KeptGame> kept_;
    bool showingKept_ = false;
    int keptPage_ = 0;
};
