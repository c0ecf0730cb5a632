#pragma once
// The console layer put back as the program starts it, with the layer below.

// Restores a taken terminal, then resets the terminal, renderer, keyboard and
// screen units and the system layer.
void ResetConsole();
