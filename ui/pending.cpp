// Handlers of stages of the program that are not built yet: each does
// nothing, so that start-up, New game and shut-down can already call them.
#include "unit1.h"

void TForm1::Image1MouseMove(int, int)
{
}
void TForm1::Image1MouseUp(int, int)
{
}
void TForm1::ImageWallMouseUp(int)
{
}
void TForm1::UndoMoveActionExecute()
{
}
void TForm1::NewServerClick()
{
}
void TForm1::ConnectToClick()
{
}
void TForm1::NetSettingsClick()
{
}
void TForm1::MenuSaveChatClick()
{
}
void TForm1::MenuSaveGameClick()
{
}
void TForm1::LoadNetSettings()
{
}
void TForm1::SaveNetSettings()
{
}
void TForm1::AnnounceNewGame()
{
}
void TForm1::shutdownSnapshots()
{
}
bool TForm1::serverSocketActive() const
{
    return false;
}
bool TForm1::clientSocketActive() const
{
    return false;
}
