/*
 * Connects the GUI and the client through Qt signal-slot connections. Menu choices and key presses
 * go from the GUI's menus and input router to the client and its lobby; the client's screen, game
 * and server browser send state, chat, HUD figures and server entries back to the GUI session, its
 * state stack and the scene. connectGamepads does the same for gamepad input.
 */
#include "shell/guiwiring.h"

#include "client/client.h"
#include "gui/glwidget.h"
#include "shell/gamepadinput.h"

// No connection is made unique, so calling this twice for the same pair delivers every signal
// twice. The receivers are reached through pointers taken from the widget and the client, and Qt
// drops each connection when its sender or receiver is destroyed.
void connectGuiAndClient(GLWidget& widget, Client& c) {
    GuiController& gui = widget.controller();
    GuiSession* s = &gui.session();
    MenuModel* m = &gui.menus();
    InputRouter* i = &gui.input();
    SceneField* f = &widget.scene();
    ClientScreen* screen = &c.screen();
    ClientLobby* lobby = &c.lobby();
    ClientGame* game = &c.game();
    ServerBrowser* browser = &c.browser();

    // Both the main menu's and the game menu's close entries end at Client::endProgramm.
    QObject::connect(m, &MenuModel::menuMainHost, &c, &Client::hostGame);
    QObject::connect(m, &MenuModel::menuMainJoin, &c, &Client::joinGame);
    QObject::connect(m, &MenuModel::menuMainWatch, &c, &Client::watchGame);
    QObject::connect(m, &MenuModel::menuMainClose, &c, &Client::endProgramm);
    QObject::connect(m, &MenuModel::menuGameRestart, lobby, &ClientLobby::restartGame);
    QObject::connect(m, &MenuModel::menuGameDisconnect, &c, &Client::endGame);
    QObject::connect(m, &MenuModel::menuGameClose, &c, &Client::endProgramm);
    QObject::connect(m, &MenuModel::setColors, &c, &Client::setColors);
    QObject::connect(m, &MenuModel::setOptions, &c, &Client::setOptions);
    QObject::connect(m, &MenuModel::setLastFilter, &c, &Client::setLastFilter);
    QObject::connect(m, &MenuModel::setMenuOpen, lobby, &ClientLobby::setMenuOpen);
    QObject::connect(i, &InputRouter::sendMessage, lobby, &ClientLobby::sendMessage);
    QObject::connect(i, &InputRouter::changedReady, lobby, &ClientLobby::setReady);
    QObject::connect(i, &InputRouter::changedStart, lobby, &ClientLobby::setStart);
    QObject::connect(i, &InputRouter::changedKick, lobby, &ClientLobby::kickPlayer);
    QObject::connect(i, &InputRouter::changedAddComputer, &c, &Client::addComputer);
    QObject::connect(i, &InputRouter::abortAction, &c, &Client::abortAction);
    // What the client learns about players, their pings and who left flows back into the session.
    QObject::connect(&c, &Client::changedPlayerlist, s, &GuiSession::updatePlayerlist);
    QObject::connect(&c, &Client::changedPinglist, s, &GuiSession::updatePinglist);
    QObject::connect(&c, &Client::removePlayer, s, &GuiSession::removePlayer);

    // What the screens show: the state stack, its messages, the chat.
    GuiStack* stack = &s->stack();
    QObject::connect(screen, &ClientScreen::resetGui, s, &GuiSession::resetGui);
    QObject::connect(screen, &ClientScreen::resetChat, s, &GuiSession::resetChat);
    QObject::connect(screen, &ClientScreen::displayChatMessage, s, &GuiSession::displayChatMessage);
    QObject::connect(screen, &ClientScreen::displayReachability, s, &GuiSession::setReachability);
    QObject::connect(screen, &ClientScreen::displayInviteCode, s, &GuiSession::setInviteCode);
    QObject::connect(screen, &ClientScreen::displayCountdown, stack, &GuiStack::setCountdown);
    QObject::connect(screen, &ClientScreen::displayError, stack, &GuiStack::displayError);
    QObject::connect(screen, &ClientScreen::setGuiBaseState, stack, &GuiStack::setBaseState);
    QObject::connect(screen, &ClientScreen::setGuiTopState, stack, &GuiStack::setTopState);
    // The lambda has the stack as its context, so it is disconnected once the stack is destroyed;
    // the signal's arguments are not passed on.
    QObject::connect(screen, &ClientScreen::setGuiLastState, stack,
                     [stack] { stack->setNextGuiState(false); });

    // The server list.
    QObject::connect(m, &MenuModel::getServerlist, browser, &ServerBrowser::getServerlist);
    QObject::connect(browser, &ServerBrowser::resultMasterserver, s,
                     &GuiSession::processMasterserverResult);
    QObject::connect(browser, &ServerBrowser::newServer, s, &GuiSession::addServer);
    QObject::connect(browser, &ServerBrowser::lanRoundBegins, s, &GuiSession::beginLanRound);
    // The local networks are asked again only while the list is on screen.
    QObject::connect(stack, &GuiStack::applied, browser, [browser](GuiState state) {
        browser->setListShown(state == GuiState::ServerList);
    });

    // The game: keys out, the HUD's figures in; the scene follows the
    // client's field copy.
    QObject::connect(&i->keys(), &KeyCounters::changedInput, f, &SceneField::logPress);
    // Both slots are connected to the same signal, so each change of the key counters reaches the
    // scene's logPress before the client, in connection order for direct connections.
    QObject::connect(&i->keys(), &KeyCounters::changedInput, &c, &Client::inputKeys);
    // The field width goes to both the session and the scene, which are connected to the same
    // signal.
    QObject::connect(game, &ClientGame::changeFieldsizeX, s, &GuiSession::setFieldsizeX);
    QObject::connect(game, &ClientGame::startPlayTime, s, &GuiSession::startPlayTime);
    QObject::connect(game, &ClientGame::pausePlayTime, s, &GuiSession::pausePlayTime);
    QObject::connect(game, &ClientGame::stopPlayTime, s, &GuiSession::stopPlayTime);
    QObject::connect(game, &ClientGame::setScore, s, &GuiSession::setScore);
    QObject::connect(game, &ClientGame::setPlaytime, s, &GuiSession::setPlaytime);
    // A reset of the GUI also clears the scene, alongside the session's resetGui.
    QObject::connect(screen, &ClientScreen::resetGui, f, &SceneField::reset);
    QObject::connect(game, &ClientGame::setRotation, f, &SceneField::setRotation);
    QObject::connect(game, &ClientGame::changeFieldsizeX, f, &SceneField::setFieldsizeX);
}

void connectGamepads(GamepadInput& pads, GuiController& gui) {
    QObject::connect(&pads, &GamepadInput::button, &gui.input(), &InputRouter::padButton);
    QObject::connect(&pads, &GamepadInput::notice, &gui.session().stack(),
                     &GuiStack::displayMessage);
    QObject::connect(&pads, &GamepadInput::changedPads, &gui.session(), &GuiSession::setGamepads);
    // The connection above only carries changes emitted after it is made, so the names known now
    // are set once by hand.
    gui.session().setGamepads(pads.names());
}
