#pragma once
// The sysop's shell (F5): the terminal handed to the sysop's own shell while
// the caller waits, then the door back where it was, with the caller's
// minutes given back.
#include <string>

// Returns the current drive: always empty, as a Linux path names no drive.
std::string CurrentDrive();

// Returns the current directory as an absolute path; empty text when it cannot be read.
std::string CurrentDirectory();

// Makes path the current directory; a path that cannot be entered raises run-time error 76 (path not found).
void ChangeDirectory(const std::string& path);

// Starts the sysop's shell at the local console and returns once it has ended.
using ShellStarter = void (*)();

// Makes DosShell start the shell with starter (nullptr: the real shell); for tests.
void DosShellUseStarter(ShellStarter starter);

// Runs $SHELL (or /bin/sh) interactively on the local terminal and waits for
// it; the door ignores the keyboard's interrupt and quit signals meanwhile.
void StartSysopShell();

// The F5 key: tells the caller, runs the shell, comes back to the directory
// it started in, redraws the local screen with its status lines and says
// "I'm Back!". May end the program (the directory gone, the time used up).
void DosShell();

// Readies the shell for a call: the sysop's F5 opens it.
void DosShellStartCall();

// Puts the shell back as the program starts it: the real shell is started.
void DosShellReset();
