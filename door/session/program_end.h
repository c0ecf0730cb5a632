#pragma once
// Ending the program from deep inside a call: the entry point catches the
// unwinding, restores the sysop's terminal and exits with code 0.

// Thrown to end the program normally.
struct ProgramEnd {};

// Never returns: unwinds to the entry point, which ends the program.
[[noreturn]] inline void EndProgram() { throw ProgramEnd{}; }
