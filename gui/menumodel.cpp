// What each menu entry does, and the values it changes.
#include "gui/menumodel.h"

#include <algorithm>

#include "game/appinfo.h"
#include "gui/fieldeditor.h"
#include "gui/guisession.h"
#include "network/endpoint.h"

namespace {

// Passed as the address when the password menu retries a join.
const QString kUseOldAddress = QStringLiteral("USEOLDONE");
// Placeholder shown for an empty address; activateJoin clears it before editing starts.
const QString kEmptyAddress = QStringLiteral("...");
// A host name with its port ("game.example.org:27403"), not only an address.
constexpr int kMaxAddressLength = 64;

// Both the host's password and the join password are sent with Quadrell::kPasswordMarker in front.
QString passwordWithMarker(const QString& password) {
    return QLatin1Char(Quadrell::kPasswordMarker) + password;
}

}  // namespace

MenuModel::MenuModel(const ClientSettings& settings, const HighscoreFile& highscores,
                     QSize fullscreen, GuiSession& session, FieldEditor& editor, QObject* parent)
    : QObject(parent),
      session_(session),
      editor_(editor),
      highscoreFile_(highscores),
      options_(settings.options),
      host_(settings.hosting, session, editor),
      address_(settings.cache.ip) {
    // Saved as 0 by 0: the screen's own size, which also stays saved until
    // another resolution is chosen.
    options_.resWidth = std::max(options_.resWidth, 0);
    options_.resHeight = std::max(options_.resHeight, 0);
    // When the saved width or height is 0, the screen's own size picks the shown entry, while
    // options_ keeps 0 by 0 until saveOptions stores a chosen resolution. For example, a saved 0
    // by 0 on a 1920 by 1080 screen shows that size's key.
    resolution_ = options_.resWidth > 0 && options_.resHeight > 0
                      ? ResolutionList::key(options_.resWidth, options_.resHeight)
                      : ResolutionList::key(fullscreen.width(), fullscreen.height());
    // The server filters start from the mask saved in the settings cache, which activateServerList
    // keeps up to date through setLastFilter.
    session_.servers().setFilters(ServerListModel::fromMask(settings.cache.filter));
    connect(&session_, &GuiSession::stateApplied, this, &MenuModel::applied);
    connect(&session_, &GuiSession::playersChanged, this, &MenuModel::clampKickEntry);
    connect(&session_, &GuiSession::serversChanged, this, &MenuModel::clampServerEntry);
}

MenuModel::~MenuModel() = default;

void MenuModel::applied(GuiState state, bool reset) {
    if (reset) {
        // The server list numbers its entries by ServerListModel constants, so its cursor starts
        // on the first header instead of at 0.
        currentEntry_ = state == GuiState::ServerList ? int(ServerListModel::FirstHeader) : 0;
    }
    // Click areas belong to the screen that drew them, so every state change drops them until the
    // next paint.
    hitMap_.clear();
}

void MenuModel::clampKickEntry() {
    if (session_.kickingPossible()) {
        const int count = int(session_.kickList().size());
        // The clamp keeps the cursor on a listed player when players leave. For example, with 4
        // entries and the cursor on 3, one player leaving gives 2; an empty list gives 0.
        currentEntry_ = std::clamp(currentEntry_, 0, std::max(0, count - 1));
        hitMap_.clear();
    }
}

void MenuModel::clampServerEntry() {
    if (session_.stack().top() == GuiState::ServerList) {
        // After a server update or a filter change, the cursor may not go past the last entry the
        // list now has.
        currentEntry_ = std::min(currentEntry_, session_.servers().lastEntry());
        hitMap_.clear();
    }
}

void MenuModel::push(GuiState state) {
    session_.stack().push(state, true);
}

void MenuModel::pop() {
    session_.stack().setNextGuiState(true);
}

void MenuModel::stepEntry(bool down) {
    // Entries carry their own index values, so currentEntry_ is an index, not a position in this
    // list.
    const QList<MenuEntry> entries = menu(session_.stack().top()).entries;
    const int count = int(entries.size());
    if (count == 0) {
        return;
    }
    int position = 0;
    // If no entry matches the current index, stepping starts from position 0.
    for (int i = 0; i < count; ++i) {
        if (entries[i].index == currentEntry_) {
            position = i;
        }
    }
    // Stepping wraps around and skips disabled entries, for at most count steps. If none is
    // enabled the cursor stays put. Example: indices 0, 1, 2 with 1 disabled, Down from 0 lands on
    // 2.
    for (int step = 0; step < count; ++step) {
        position = (position + (down ? 1 : count - 1)) % count;
        if (entries[position].enabled) {
            currentEntry_ = entries[position].index;
            return;
        }
    }
}

void MenuModel::stepColour(int local, bool up) {
    const PlayerTable::Player* p =
        session_.players().player(PlayerTable::playerId(session_.ownConnId(), local));
    // Colours change only for the local player who is present and still in Waiting status.
    if (p == nullptr || p->status != GamePlayer::Waiting) {
        return;
    }
    int& colour = local == 0 ? options_.color1 : options_.color2;
    // Values cycle through -1 to 5: Up from 5 gives -1 (Auto), and Down from -1 gives 5.
    colour = up ? (colour >= 5 ? -1 : colour + 1) : (colour <= -1 ? 5 : colour - 1);
    Q_EMIT setColors(options_.color1, options_.color2);
}

// ---------------------------------------------------------------------------
// Activation

void MenuModel::activate(int entry, Action action) {
    switch (session_.stack().top()) {
        case GuiState::MainMenu:
            // The main, multiplayer, splitscreen and game menus respond only to Enter and Back, so
            // Left and Right do nothing there.
            if (action == Action::Enter || action == Action::Back) {
                activateMain(entry);
            }
            break;
        case GuiState::MultiplayerMenu:
            if (action == Action::Enter || action == Action::Back) {
                activateSubmenu(entry, {&MenuModel::openHost, &MenuModel::openServerList,
                                        &MenuModel::openJoin, &MenuModel::pop});
            }
            break;
        case GuiState::SplitscreenMenu:
            if (action == Action::Enter || action == Action::Back) {
                activateSubmenu(
                    entry, {&MenuModel::hostSplitscreen, &MenuModel::openHost,
                            &MenuModel::openServerList, &MenuModel::openJoin, &MenuModel::pop});
            }
            break;
        case GuiState::HostMenu:
            activateHost(entry, action);
            break;
        case GuiState::JoinMenu:
            activateJoin(entry, action);
            break;
        case GuiState::PasswordMenu:
            activatePassword(entry, action);
            break;
        case GuiState::GameMenu:
            if (action == Action::Enter || action == Action::Back) {
                activateGameMenu(entry);
            }
            break;
        case GuiState::HighscoreMenu:
            activateHighscores(entry, action);
            break;
        case GuiState::OptionsMenu:
            activateOptions(entry, action);
            break;
        case GuiState::ServerList:
            activateServerList(entry, action);
            break;
        default:
            break;
    }
}

void MenuModel::activateSubmenu(int entry, const QList<void (MenuModel::*)()>& actions) {
    // An entry outside the action list is ignored.
    if (entry >= 0 && entry < actions.size()) {
        (this->*actions[entry])();
    }
}

void MenuModel::escape() {
    switch (session_.stack().top()) {
        // Escape does nothing on the main menu.
        case GuiState::MainMenu:
            break;
        case GuiState::JoinMenu:
            // Leaving the join menu brings back the address as it was when the menu opened.
            address_ = addressSnapshot_;
            pop();
            break;
        case GuiState::PasswordMenu:
            activatePassword(2, Action::Enter);
            break;
        case GuiState::GameMenu:
            activateGameMenu(0);
            break;
        case GuiState::OptionsMenu:
            restoreOptions();
            break;
        case GuiState::HighscoreMenu:
            // In the kept-games view, Escape returns to the highscore pages instead of leaving the
            // menu.
            if (session_.highscores().showingKept()) {
                activateHighscores(0, Action::Enter);
            } else {
                pop();
            }
            break;
        default:
            // Host values edited so far stay.
            pop();
            break;
    }
}

void MenuModel::activateMain(int entry) {
    switch (entry) {
        case 0:
            hostLocal();
            break;
        case 1:
            push(GuiState::MultiplayerMenu);
            break;
        case 2:
            push(GuiState::SplitscreenMenu);
            break;
        case 3:
            openHighscores(1);
            break;
        case 4:
            openOptions();
            break;
        case 5:
            Q_EMIT menuMainClose();
            break;
        case 6:
            session_.showCredits();
            break;
        default:
            break;
    }
}

void MenuModel::hostLocal() {
    hostOnThisComputer(false);
}

void MenuModel::hostSplitscreen() {
    hostOnThisComputer(true);
}

// The Notice state is pushed before the request is emitted.
void MenuModel::hostOnThisComputer(bool splitscreen) {
    push(GuiState::Notice);
    // A local game has no name and no password of its own. Its server admits
    // only this program's client, so every place it has is for the computer
    // players the lobby adds; they play as the host screen says.
    HostRequest r{.hosting = {.name = QString(),
                              .ranked = options_.enableStatsSP,
                              .usePassword = true,
                              .password = QString(),
                              .maxPlayers = 4,
                              .port = host_.port().toInt(),
                              .openPort = false,
                              .listed = false,
                              .computers = 0,
                              .computerSkill = host_.hosting().computerSkill,
                              .computerTakeover = host_.hosting().computerTakeover},
                  .singleplayer = true,
                  .splitscreen = splitscreen};
    Q_EMIT menuMainHost(r);
}

void MenuModel::openHost() {
    host_.open();
    push(GuiState::HostMenu);
}

// Opening the list also asks for a fresh server list each time.
void MenuModel::openServerList() {
    push(GuiState::ServerList);
    requestServers();
}

void MenuModel::requestServers() {
    ServerListModel& servers = session_.servers();
    servers.clear();
    // While the result is ResultNone, activateServerList refuses filter changes until an answer
    // arrives.
    servers.setResult(MasterserverResult::ResultNone);
    session_.setRetrieving(true);
    Q_EMIT getServerlist();
}

void MenuModel::openJoin() {
    // The snapshot is what Back and Escape restore.
    addressSnapshot_ = address_;
    push(GuiState::JoinMenu);
}

void MenuModel::joinDirect(const QString& address) {
    // The stack is rebuilt as main menu, multiplayer menu and join menu, as if the player had
    // opened them. The address is set after openJoin, so the snapshot keeps the previous address,
    // and entry 1 (connect) is then activated.
    session_.showMainMenu();
    push(GuiState::MultiplayerMenu);
    openJoin();
    address_ = address;
    currentEntry_ = 1;
    activateJoin(currentEntry_, Action::Enter);
}

void MenuModel::openHighscores(int page) {
    // The highscore file is read again on every opening.
    session_.highscores().load(highscoreFile_.read());
    session_.highscores().setPage(page);
    session_.highscores().setShowingKept(false);
    push(GuiState::HighscoreMenu);
}

// Kept games are not a state of their own: the highscore menu stays on top and switches to showing
// them. The cursor goes to the first kept row, or to 0 when there are none.
void MenuModel::openKept() {
    HighscoreModel& highscores = session_.highscores();
    highscores.loadKept(highscoreFile_.replayFolder());
    highscores.setShowingKept(true);
    currentEntry_ = highscores.keptRows().isEmpty() ? 0 : kFirstKept;
    hitMap_.clear();
}

void MenuModel::openOptions() {
    // restoreOptions copies these snapshots back when the options are left without saving.
    optionsSnapshot_ = options_;
    resolutionSnapshot_ = resolution_;
    push(GuiState::OptionsMenu);
}

void MenuModel::openGameMenu() {
    // activateGameMenu entry 0 undoes both the open flag and the pulse.
    Q_EMIT setMenuOpen(true);
    session_.startPulse();
    push(GuiState::GameMenu);
}

void MenuModel::activateHost(int entry, Action action) {
    // Enter and Back count as clicks, and Enter and Right step forward; Left is neither.
    const bool enter = action == Action::Enter || action == Action::Back;
    const bool forward = action == Action::Enter || action == Action::Right;
    switch (host_.activate(entry, enter, forward)) {
        case HostMenu::Outcome::None:
            break;
        case HostMenu::Outcome::Host: {
            push(GuiState::Notice);
            HostRequest r = host_.request();
            // The password is marked before sending; host_.request() itself holds it unmarked.
            r.hosting.password = passwordWithMarker(r.hosting.password);
            Q_EMIT menuMainHost(r);
            break;
        }
        case HostMenu::Outcome::Back:
            pop();
            break;
    }
}

bool MenuModel::connectBackPair(int entry, Action action) {
    // Left and Right only swap the cursor between entries 1 and 2 (3 - 1 = 2, 3 - 2 = 1). They are
    // consumed on every entry, so on entries 0 and 3 they do nothing.
    if (action == Action::Left || action == Action::Right) {
        if (entry == 1 || entry == 2) {
            currentEntry_ = 3 - entry;
        }
        return true;
    }
    return false;
}

void MenuModel::activateJoin(int entry, Action action) {
    if (connectBackPair(entry, action)) {
        return;
    }
    switch (entry) {
        case 0:
            if (address_ == kEmptyAddress) {
                address_.clear();
            }
            editor_.start(&address_, kMaxAddressLength, false, false, GuiState::EditAddress);
            break;
        case 1:
            push(GuiState::Notice);
            Q_EMIT menuMainJoin(session_.splitscreenScreens(), address_, true, QString());
            break;
        case 2:
            address_ = addressSnapshot_;
            pop();
            break;
        case 3:
            push(GuiState::Notice);
            Q_EMIT menuMainWatch(address_, true, QString());
            break;
        default:
            break;
    }
}

void MenuModel::activatePassword(int entry, Action action) {
    if (connectBackPair(entry, action)) {
        return;
    }
    switch (entry) {
        case 0:
            // The join password is limited to 12 characters.
            editor_.start(&joinPassword_, 12, true, false, GuiState::EditJoinPassword);
            break;
        case 1:
            push(GuiState::Notice);
            Q_EMIT menuMainJoin(session_.splitscreenScreens(), kUseOldAddress, true,
                                passwordWithMarker(joinPassword_));
            // The typed password is dropped once it has been sent.
            joinPassword_.clear();
            break;
        case 2:
            joinPassword_.clear();
            session_.stack().setNextGuiState(false);
            break;
        default:
            break;
    }
}

void MenuModel::activateGameMenu(int entry) {
    const PlayerTable& players = session_.players();
    switch (entry) {
        case 0:
            session_.stopPulse();
            pop();
            Q_EMIT setMenuOpen(false);
            break;
        case 1:
            // Restarting is offered only to the host and only over a running game; otherwise the
            // entry does nothing.
            if (session_.host() && session_.stack().base() == GuiState::Game) {
                pop();
                Q_EMIT menuGameRestart();
            }
            break;
        case 2:
            pop();
            Q_EMIT menuGameDisconnect();
            break;
        case 3: {
            // Between games nobody plays: the players listed make the page.
            const int playing = players.playingCount();
            // For example, between games with 3 players listed and none playing, page 3 opens. The
            // page is never below 1.
            openHighscores(std::max(1, playing > 0 ? playing : int(players.players().size())));
            break;
        }
        case 4:
            openOptions();
            break;
        case 5:
            pop();
            Q_EMIT menuGameClose();
            break;
        default:
            break;
    }
}

void MenuModel::activateHighscores(int entry, Action action) {
    HighscoreModel& highscores = session_.highscores();
    if (highscores.showingKept()) {
        const QList<HighscoreModel::KeptGame> rows = highscores.keptRows();
        if (action == Action::Left || action == Action::Right || entry == 1 || entry == 2) {
            // Right steps forward and Left steps back; without an arrow, entry 2 steps forward and
            // entry 1 steps back.
            highscores.stepKept(action == Action::Right || (action != Action::Left && entry == 2));
            // A shorter page pulls the cursor up to its last row. For example, moving from a page
            // of 5 rows to one of 2 turns kFirstKept + 4 into kFirstKept + 1.
            currentEntry_ =
                std::min(currentEntry_, kFirstKept + int(highscores.keptRows().size()) - 1);
            hitMap_.clear();
        } else if (entry == 0) {
            highscores.setShowingKept(false);
            // Leaving the kept view puts the cursor back on the entry that opened it.
            currentEntry_ = kKeptGames;
            hitMap_.clear();
        } else if (entry >= kFirstKept && entry - kFirstKept < rows.size()) {
            Q_EMIT openReplay(rows[entry - kFirstKept].path);
        }
        return;
    }
    // The kept-games entry opens only by a click; Left and Right on it step the highscore pages
    // below.
    if (entry == kKeptGames && (action == Action::Enter || action == Action::Back)) {
        openKept();
        return;
    }
    if (action == Action::Left || action == Action::Right) {
        highscores.step(action == Action::Right);
    } else if (entry == 0) {
        pop();
    } else if (entry == 1 || entry == 2) {
        highscores.step(entry == 2);
    }
}

void MenuModel::activateOptions(int entry, Action action) {
    // Unlike the other menus, only Enter counts as enter here, so Back and Left step values
    // backwards.
    const bool enter = action == Action::Enter;
    const bool forward = enter || action == Action::Right;
    ClientSettings::Options& o = options_;
    if (entry == kOptionsSave || entry == kOptionsBack) {
        if (action == Action::Left || action == Action::Right) {
            // Left and Right swap between Save and Back, because their sum minus the current entry
            // gives the other one.
            currentEntry_ = kOptionsSave + kOptionsBack - entry;
        } else if (entry == kOptionsSave) {
            saveOptions();
        } else {
            restoreOptions();
        }
        return;
    }
    switch (entry) {
        case 0:
            if (enter || action == Action::Back) {
                editor_.start(&o.name1, 12, false, false, GuiState::EditPlayerName1);
            }
            break;
        case 1:
            if (enter || action == Action::Back) {
                editor_.start(&o.name2, 12, false, false, GuiState::EditPlayerName2);
            }
            break;
        case 2:
            o.invertControl = !o.invertControl;
            break;
        case 3:
            // A three-way cycle: forward adds 1, and backward adds 2 modulo 3, which is one step
            // back. For example, 0 backward gives 2.
            o.showPreview = (o.showPreview + (forward ? 1 : 2)) % 3;
            break;
        case 4:
            o.showPointer = !o.showPointer;
            break;
        case 5:
            o.ignoreColors = !o.ignoreColors;
            break;
        case 6: {
            const QString next = resolutions_.step(resolution_, forward);
            // An empty result from step leaves the resolution unchanged.
            if (!next.isEmpty()) {
                resolution_ = next;
            }
            break;
        }
        case 7:
            o.quality = (o.quality + (forward ? 1 : 2)) % 3;
            // Quality and vsync take effect at once through their signals; restoreOptions sends
            // the old values again if the player leaves with Back.
            Q_EMIT qualityChanged(o.quality);
            break;
        case 8:
            o.enableVSync = !o.enableVSync;
            Q_EMIT vsyncChanged(o.enableVSync);
            break;
        case 9:
            o.playSounds = !o.playSounds;
            break;
        case 10:
            // Ranked single-player statistics can be switched only from the main menu, not during
            // a game.
            if (session_.stack().base() == GuiState::MainMenu) {
                o.enableStatsSP = !o.enableStatsSP;
            }
            break;
        case kPredictMoves:
            o.predictMoves = !o.predictMoves;
            break;
        case kOptionsMeasure:
            // Measuring runs only on Enter and only from the main menu.
            if (enter && session_.stack().base() == GuiState::MainMenu) {
                Q_EMIT measureQuality();
            }
            break;
        default:
            break;
    }
}

void MenuModel::saveOptions() {
    pop();
    // The new resolution is part of what is saved, so it is taken first.
    const bool newResolution = resolution_ != resolutionSnapshot_;
    if (newResolution) {
        const DisplayMode m = resolutions_.mode(resolution_);
        const QStringList parts = resolution_.split(QLatin1Char('x'));
        // The size comes from the display mode, or is parsed from the "width x height" key when
        // the mode reports 0.
        options_.resWidth = m.width > 0 ? m.width : parts.value(0).toInt();
        options_.resHeight = m.height > 0 ? m.height : parts.value(1).toInt();
    }
    Q_EMIT setOptions(options_);
    if (newResolution) {
        // The resolution signal goes out only when the choice differs from the one held when the
        // options opened.
        Q_EMIT setResolution(uint(options_.resWidth), uint(options_.resHeight));
    }
}

void MenuModel::takeMeasuredQuality(int quality) {
    options_.quality = quality;
    Q_EMIT qualityChanged(quality);
    // On the options screen it is one more edited value, kept by Save and
    // undone by Back; elsewhere the options are the saved ones.
    if (session_.stack().top() != GuiState::OptionsMenu) {
        Q_EMIT setOptions(options_);
    }
}

void MenuModel::restoreOptions() {
    options_ = optionsSnapshot_;
    resolution_ = resolutionSnapshot_;
    Q_EMIT qualityChanged(options_.quality);
    // Quality and vsync were applied live while being edited, so the restored values are sent
    // again.
    Q_EMIT vsyncChanged(options_.enableVSync);
    pop();
}

void MenuModel::watchChosenServer() {
    const QList<const ServerData*> joinable = session_.servers().joinable();
    // Server rows start at FirstServer. With the cursor on a header or a button, row falls outside
    // the list and nothing happens.
    const int row = currentEntry_ - ServerListModel::FirstServer;
    if (row >= 0 && row < joinable.size()) {
        const ServerData* s = joinable[row];
        push(GuiState::Notice);
        Q_EMIT menuMainWatch(Endpoint{QHostAddress(s->address()), s->port()}.text(), false,
                             QString());
    }
}

void MenuModel::activateServerList(int entry, Action action) {
    ServerListModel& servers = session_.servers();
    const bool click = action == Action::Enter || action == Action::Back;
    // Filters respond only to clicks, and only once the master server has answered. Enter steps a
    // filter forward and Back steps it back; the new mask is then saved.
    if (entry >= ServerListModel::FilterRanked && entry <= ServerListModel::FilterPlayers) {
        const MasterserverResult r = servers.result();
        if (click && r != MasterserverResult::ResultNone &&
            r != MasterserverResult::MasterUnreachable) {
            servers.stepFilter(entry, action == Action::Enter);
            clampServerEntry();
            Q_EMIT setLastFilter(ServerListModel::mask(servers.filters()));
        }
        return;
    }
    if (!click) {
        return;
    }
    switch (entry) {
        case ServerListModel::Update:
            requestServers();
            return;
        case ServerListModel::Back:
            pop();
            return;
        case ServerListModel::PreviousPage:
        case ServerListModel::NextPage:
            // Paging moves one page per click and clamps the cursor to the entries the new page
            // has.
            servers.setPage(servers.page() + (entry == ServerListModel::NextPage ? 1 : -1));
            clampServerEntry();
            return;
        default:
            break;
    }
    if (entry >= ServerListModel::FirstHeader && entry <= ServerListModel::LastHeader) {
        // Each header sorts by its column, counted from FirstHeader.
        servers.sortBy(entry - ServerListModel::FirstHeader);
        return;
    }
    const QList<const ServerData*> joinable = servers.joinable();
    const int row = entry - ServerListModel::FirstServer;
    if (row >= 0 && row < joinable.size()) {
        const ServerData* s = joinable[row];
        push(GuiState::Notice);
        // IPv6 in brackets, so that the port stays apart.
        Q_EMIT menuMainJoin(session_.splitscreenScreens(),
                            Endpoint{QHostAddress(s->address()), s->port()}.text(), false,
                            QString());
    }
}
