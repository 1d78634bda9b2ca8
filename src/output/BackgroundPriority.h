#pragma once

// Puts the calling thread below the interface: work done ahead of the user (encoding a
// picture nobody asked for yet) leaves the processors to input and painting when both
// want them, and runs at full speed on an idle machine. Threads it starts inherit the
// lower priority. The thread stays lowered; call it only on threads of such work.
void LowerToBackgroundPriority();
