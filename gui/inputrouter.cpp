/*
 * Routes keyboard, mouse and pad input to whatever sits on top of the session's state stack: a
 * text field being edited, a menu, the server list, the lobby, the game or an overlay. Each public
 * input method creates a ChangedOnExit guard, so changed() is emitted on every way out. Pad
 * buttons become synthetic key events fed through keyPress and keyRelease, and padKeys_ remembers
 * which key each button holds. Applying the lobby state releases all held game keys and locks
 * lobby keys until unlockTimer_ fires after kUnlockMs. Work on menus goes to MenuModel, session
 * changes go to GuiSession, and requests for the client leave as signals.
 */
#include "gui/inputrouter.h"

#include <QKeyEvent>
#include <utility>

#include "gui/fieldeditor.h"
#include "gui/guisession.h"
#include "gui/menumodel.h"

namespace {

// Both the main Return key and the keypad Enter count as confirming.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// W and S act as Up and Down, so menus and the kick list also respond to the left-hand movement
// keys.
bool isUp(int key) {
    return key == Qt::Key_Up || key == Qt::Key_W;
}

bool isDown(int key) {
    return key == Qt::Key_Down || key == Qt::Key_S;
}

// Whatever an input did, the view draws it: changed() on every way out.
class ChangedOnExit {
public:
    explicit ChangedOnExit(InputRouter& router) : router_(router) {}
    // The guard is a local object, so this runs on every return path, including the early returns.
    ~ChangedOnExit() { Q_EMIT router_.changed(); }
    // Copying is deleted so that one guard emits exactly once.
    ChangedOnExit(const ChangedOnExit&) = delete;
    ChangedOnExit& operator=(const ChangedOnExit&) = delete;

private:
    InputRouter& router_;
};

}  // namespace

InputRouter::InputRouter(GuiSession& session, MenuModel& menus, FieldEditor& editor,
                         TimerSource& timers, QObject* parent)
    : QObject(parent),
      session_(session),
      menus_(menus),
      editor_(editor),
      keys_(timers),
      unlockTimer_(timers.makeTimer(true, [this] { unlockKeys(); })) {
    connect(&session_, &GuiSession::stateApplied, this, &InputRouter::applied);
    // A reset game clears the key counters, so no key stays counted into the next game.
    connect(&session_, &GuiSession::gameReset, this, [this] { keys_.reset(); });
}

InputRouter::~InputRouter() = default;

void InputRouter::applied(GuiState state) {
    if (state == GuiState::Lobby) {
        // Keys held when the lobby appears are let go, and lobbyKey and the chat shortcut ignore
        // input until unlockKeys runs kUnlockMs later.
        keys_.releaseAll();
        inputLock_ = true;
        unlockTimer_->start(kUnlockMs);
    }
}

void InputRouter::unlockKeys() {
    inputLock_ = false;
}

void InputRouter::repeatKey(int i) {
    keys_.repeatKey(i);
}

// ---------------------------------------------------------------------------
// Keys

bool InputRouter::keyPress(const QKeyEvent& event) {
    // The guard is made first, so even the F11 and Alt+Enter returns emit changed().
    const ChangedOnExit notify(*this);
    const int key = event.key();
    const bool repeat = event.isAutoRepeat();
    // F11 and Alt+Enter are checked before the edit states, so they work while typing.
    // Auto-repeats are swallowed (still returning true) so holding the key acts only once.
    if (key == Qt::Key_F11) {
        if (!repeat) {
            Q_EMIT screenshotRequested();
        }
        return true;
    }
    if (isEnter(key) && (event.modifiers() & Qt::AltModifier)) {
        if (!repeat) {
            Q_EMIT toggleFullscreen();
        }
        return true;
    }
    const GuiStack& stack = session_.stack();
    const GuiState top = stack.top();
    // Text fields get every key, including auto-repeats, so a held key keeps acting in the field;
    // everything below ignores repeats.
    if (isEditState(top)) {
        return editKey(event);
    }
    if (repeat) {
        return true;
    }
    const GuiState base = stack.base();
    // While a kept game plays in the game view, every key goes to playbackKey, ahead of chat and
    // Escape, so Escape does not open the game menu there.
    if (session_.playback() && top == GuiState::Game) {
        Q_EMIT playbackKey(key);
        return true;
    }
    // The chat opens over the game and its menus, but never over an overlay.
    if ((key == Qt::Key_T || key == Qt::Key_U) &&
        (base == GuiState::Lobby || base == GuiState::Game) && top != GuiState::Notice &&
        !(top == GuiState::Lobby && inputLock_)) {
        // U opens the chat for the second player only in splitscreen; otherwise T and U both open
        // it for player 0.
        openChat(key == Qt::Key_U && session_.splitscreen() ? 1 : 0);
        return true;
    }
    // In the default branch, states that are not menus return false, which tells the view the key
    // went unused.
    switch (top) {
        case GuiState::Intro:
        case GuiState::About:
            if (key == Qt::Key_Escape || isEnter(key)) {
                session_.showMainMenu();
            }
            return true;
        case GuiState::Notice:
            if (key == Qt::Key_Escape) {
                Q_EMIT abortAction();
            }
            return true;
        case GuiState::Lobby:
            lobbyKey(key, event.modifiers());
            return true;
        case GuiState::Game:
            gameKey(key);
            return true;
        case GuiState::ServerList:
            serverListKey(key);
            return true;
        default:
            if (isMenuState(top)) {
                menuKey(key);
                return true;
            }
            return false;
    }
}

void InputRouter::keyRelease(const QKeyEvent& event) {
    const ChangedOnExit notify(*this);
    // Auto-repeated releases are skipped, so a held key stays counted until it is really let go.
    if (event.isAutoRepeat()) {
        return;
    }
    // Letting go of Tab ends the held player list and drops its click areas.
    if (event.key() == Qt::Key_Tab) {
        session_.setTabHeld(false);
        menus_.hitMap().clear();
        return;
    }
    keys_.release(
        KeyCounters::indexFor(event.key(), session_.splitscreen(), menus_.options().invertControl));
}

void InputRouter::padButton(int pad, PadButton button, bool down) {
    const ChangedOnExit notify(*this);
    // Only pads 0 to kPads-1 are handled; any other pad number is ignored.
    if (pad < 0 || pad >= kPads) {
        return;
    }
    // A zero here means the button holds no key.
    int& held = padKeys_[std::size_t(pad)][std::size_t(button)];
    // The held key is let go before anything else, and exchange zeroes the slot. The release
    // therefore names the key that was pressed, even if the state or splitscreen mode changed in
    // between.
    if (held != 0) {
        keyRelease(QKeyEvent(QEvent::KeyRelease, std::exchange(held, 0), Qt::NoModifier));
    }
    if (!down) {
        return;
    }
    // Outside splitscreen the pad number is ignored and every pad plays player 0.
    const int player = session_.splitscreen() ? pad : 0;
    // The key depends on the top state at the moment of pressing; 0 means this button has no key
    // there, so nothing is pressed.
    held = padKey(button, player, session_.stack().top());
    if (held != 0) {
        keyPress(QKeyEvent(QEvent::KeyPress, held, Qt::NoModifier));
    }
}

bool InputRouter::editKey(const QKeyEvent& event) {
    const bool chat = session_.stack().top() == GuiState::ChatInput;
    // editKey always returns true: while a field is edited, it consumes every key.
    switch (editor_.field().key(event)) {
        case TextField::Result::Confirm:
            // Only the chat field sends anything; confirming an empty chat line just closes the
            // field.
            if (chat && !chatLine_.isEmpty()) {
                Q_EMIT sendMessage(chatPlayer_, chatLine_);
            }
            editor_.finish();
            break;
        case TextField::Result::Cancel:
            editor_.finish();
            break;
        case TextField::Result::Edited:
        case TextField::Result::Ignored:
            break;
    }
    return true;
}

void InputRouter::openChat(int player) {
    chatPlayer_ = player;
    chatLine_.clear();
    // The editor writes into chatLine_ (up to 100 characters), and chatLine() exposes that text
    // for drawing. The line is cleared on each opening.
    editor_.start(&chatLine_, 100, true, false, GuiState::ChatInput);
}

void InputRouter::lobbyKey(int key, Qt::KeyboardModifiers modifiers) {
    // While the lock is on, every lobby key is dropped, but the chat shortcut is held back
    // separately in keyPress.
    if (inputLock_) {
        return;
    }
    // Ctrl+C is tested before plain C, so a host copying the invite code does not also add a
    // computer player.
    if (key == Qt::Key_C && (modifiers & Qt::ControlModifier)) {
        session_.copyInviteCode();
    } else if (key == Qt::Key_Escape) {
        menus_.openGameMenu();
    } else if (key == Qt::Key_R) {
        Q_EMIT changedReady();
    } else if (key == Qt::Key_S && session_.host()) {
        // The lobby tells the host to press 's' once everybody is ready.
        Q_EMIT changedStart();
    } else if (key == Qt::Key_C && session_.host()) {
        Q_EMIT changedAddComputer();
    } else if (kickKey(key)) {
        return;
    } else if (key == Qt::Key_A || key == Qt::Key_D) {
        menus_.stepColour(0, key == Qt::Key_D);
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // The arrow keys change player 1's colour in splitscreen and player 0's colour otherwise.
        menus_.stepColour(session_.splitscreen() ? 1 : 0, key == Qt::Key_Right);
    }
}

bool InputRouter::kickKey(int key) {
    // Any Up, Down or Enter key returns true, so the caller treats the key as handled even when
    // kicking is not possible.
    if (!isUp(key) && !isDown(key) && !isEnter(key)) {
        return false;
    }
    if (!session_.kickingPossible()) {
        return true;
    }
    const QList<int> list = session_.kickList();
    if (list.isEmpty()) {
        return true;
    }
    const int count = int(list.size());
    const int current = menus_.currentEntry();
    if (isEnter(key)) {
        if (current >= 0 && current < count) {
            // currentEntry is a position in the kick list; Enter sends the id stored there.
            Q_EMIT changedKick(list[current]);
        }
    } else {
        // Moving wraps around. With 3 entries, Up from 0 gives (0+2)%3 = 2, and Down from 2 gives
        // 3%3 = 0.
        menus_.setCurrentEntry((current + (isDown(key) ? 1 : count - 1)) % count);
    }
    return true;
}

void InputRouter::gameKey(int key) {
    if (key == Qt::Key_Escape) {
        menus_.openGameMenu();
        return;
    }
    const bool host = session_.host();
    if (key == Qt::Key_Tab) {
        session_.setTabHeld(true);
        if (host) {
            menus_.hitMap().clear();
        }
        return;
    }
    if (key == Qt::Key_R) {
        Q_EMIT changedReady();
        return;
    }
    // While the host holds Tab, keys go to the kick list instead of the counters; kickKey ignores
    // anything other than Up, Down and Enter.
    if (session_.tabHeld() && host) {
        kickKey(key);
        return;
    }
    const int index =
        KeyCounters::indexFor(key, session_.splitscreen(), menus_.options().invertControl);
    // indexFor gives a negative index for keys that are not game keys. Counters are pressed only
    // while the score is running and only for a player who is not a spectator.
    if (index >= 0 && session_.score().running() && !session_.spectator()) {
        keys_.press(index);
    }
}

void InputRouter::menuKey(int key) {
    using Action = MenuModel::Action;
    if (isUp(key)) {
        menus_.stepEntry(false);
    } else if (isDown(key)) {
        menus_.stepEntry(true);
    } else if (isEnter(key)) {
        menus_.activate(menus_.currentEntry(), Action::Enter);
    } else if (key == Qt::Key_Right || key == Qt::Key_D) {
        menus_.activate(menus_.currentEntry(), Action::Right);
    } else if (key == Qt::Key_Left || key == Qt::Key_A) {
        menus_.activate(menus_.currentEntry(), Action::Left);
    } else if (key == Qt::Key_Escape) {
        menus_.escape();
    }
}

void InputRouter::serverListKey(int key) {
    using Action = MenuModel::Action;
    if (isUp(key) || isDown(key)) {
        // The server list picks the next row itself, since its entries are numbered by
        // ServerListModel and do not run in plain steps.
        menus_.setCurrentEntry(session_.servers().nextEntry(menus_.currentEntry(), isDown(key)));
    } else if (isEnter(key)) {
        menus_.activate(menus_.currentEntry(), Action::Enter);
    } else if (key == Qt::Key_Left || key == Qt::Key_A) {
        // Paging uses the page entries directly, wherever the cursor is.
        menus_.activate(ServerListModel::PreviousPage, Action::Enter);
    } else if (key == Qt::Key_Right || key == Qt::Key_D) {
        menus_.activate(ServerListModel::NextPage, Action::Enter);
    } else if (key == Qt::Key_V) {
        menus_.watchChosenServer();
    } else if (key == Qt::Key_Escape) {
        menus_.escape();
    }
}

// ---------------------------------------------------------------------------
// Mouse

void InputRouter::mouseMove(QPoint position) {
    const ChangedOnExit notify(*this);
    const GuiState top = session_.stack().top();
    // Hovering moves the cursor only in menus or over the kick list.
    if (!isMenuState(top) && !session_.kickingPossible()) {
        return;
    }
    const QMap<int, QRect>& hits = menus_.hitMap();
    // QMap iterates in key order, so where areas overlap the lowest entry wins.
    for (auto it = hits.cbegin(); it != hits.cend(); ++it) {
        if (it.value().contains(position)) {
            menus_.setCurrentEntry(it.key());
            return;
        }
    }
}

void InputRouter::mousePress(QPoint position, Qt::MouseButton button) {
    const ChangedOnExit notify(*this);
    const GuiState top = session_.stack().top();
    if (top == GuiState::Intro || top == GuiState::About) {
        session_.showMainMenu();
        return;
    }
    // A click while a menu field is edited commits the text and closes the field.
    if (isMenuFieldState(top)) {
        editor_.field().confirm();
        editor_.finish();
        return;
    }
    const bool kick = session_.kickingPossible();
    if (!isMenuState(top) && !kick) {
        return;
    }
    // This is a copy, not a reference as in mouseMove, because activating an entry can change
    // state and MenuModel then clears the hit map while this loop is still running.
    const QMap<int, QRect> hits = menus_.hitMap();
    for (auto it = hits.cbegin(); it != hits.cend(); ++it) {
        if (!it.value().contains(position)) {
            continue;
        }
        menus_.setCurrentEntry(it.key());
        if (kick) {
            kickKey(Qt::Key_Return);
        } else {
            // A right click sends Back. Most menus treat Back like Enter, but in the options it
            // steps a value backwards.
            menus_.activate(it.key(), button == Qt::RightButton ? MenuModel::Action::Back
                                                                : MenuModel::Action::Enter);
        }
        return;
    }
}
