// Handlers of stages of the program that are not built yet: each does
// nothing, so that start-up, moves, Undo, New game and shut-down can
// already call them. The sockets are never active yet.
#include "ui/mainwindow.h"

// clang-format off
void TForm1::NewServerClick() {}
void TForm1::ConnectToClick() {}
void TForm1::NetSettingsClick() {}
void TForm1::MenuSaveChatClick() {}
void TForm1::LoadNetSettings() {}
void TForm1::SaveNetSettings() {}
void TForm1::AnnounceNewGame() {}
bool TForm1::serverSocketActive() const { return false; }
int TForm1::serverClientCount() const { return 0; }
bool TForm1::clientSocketActive() const { return false; }
void TForm1::SendToPeer(const QByteArray&) {}
// clang-format on
