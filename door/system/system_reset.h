#pragma once
// The system layer put back as the program starts it, for a fresh run in the
// same process (the tests run many in one).

// Resets every unit of the system layer that keeps state past a call: the
// clock and the temporaries. The folder indexes go with their last scope.
void ResetSystem();
