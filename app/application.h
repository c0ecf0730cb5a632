#pragma once
// The application as a whole: its one reset.

// Puts everything back as the program starts it: each unit of the
// application, then the layers below it.
void ResetApplication();
