// What the SDL window does for the desktop around it: its icon, text in
// UTF-8 for the title and message boxes, a save on hangup. Part of the SDL
// window backend; nothing else includes it.
#pragma once

#include <SDL.h>

// Gives the window the program's icon; the window works without one.
void seticon(SDL_Window *window);

// SDL hands X a title or a message box's text in UTF-8 only while the C
// library's character type is UTF-8. Between these two it is: the user's
// locale, else C.UTF-8. previous keeps what to go back to.
constexpr size_t localenamesize = 256;
void beginutf8(char previous[localenamesize]);
void endutf8(const char previous[localenamesize]);

// Whether no display is named, so there is nothing to open: asking SDL
// anyway only brings stray messages from the drivers it tries on the way.
bool nodisplaynamed();

// Makes SIGHUP (the terminal that started the editor closing) end the editor
// as SIGTERM does, with a save, unless it was ignored on purpose (nohup).
void savesonhangup();
