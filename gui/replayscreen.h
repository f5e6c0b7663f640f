#pragma once

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "client/guistate.h"
#include "client/replayviewer.h"
#include "gui/guitimers.h"

class GuiSession;
class SceneField;

// A kept game played again in the game view: the field copy, the HUD's
// figures and player list as in a game, the camera on the player followed,
// a line with the replay's state and keys, and at the end the result as a
// game over shows it. Escape goes back to the screens it was opened from.
class ReplayScreen : public QObject {
    Q_OBJECT

public:
    ReplayScreen(SceneField& scene, GuiSession& session, TimerSource& timers,
                 QObject* parent = nullptr);
    ~ReplayScreen() override;

    const ReplayViewer& viewer() const { return viewer_; }
    QString statusLine() const;
    static QString keysLine();

public Q_SLOTS:
    // Plays the file; one that is no replay says why over the screen shown.
    bool open(const QString& path);
    // Space pauses, Right plays to the next landing and Down one tick
    // (pausing first), 1 2 4 8 or + and - set the speed, Tab follows the
    // next player, Escape or Backspace goes back.
    void key(int key);
    void leave();

private:
    void show();
    void showPlayers();
    void showEnd();

    SceneField& scene_;
    GuiSession& session_;
    ReplayViewer viewer_;
    std::unique_ptr<GuiTimer> pace_;
    QList<GuiState> returnTo_;
};
