#pragma once

#include <chrono>

// Lets the user interface run its pending events (repaints, timers, a click on a cancel button) from
// inside a long loop. Calls closer together than the slice return at once, so a loop of a million steps
// does not spend its time in the event loop; a click is still seen within one slice.
void DoEvents();

// Processes pending events now, whatever the slice.
void DoEventsNow();

// The slice between two real event runs (tests shorten or lengthen it).
void SetDoEventsSlice(std::chrono::milliseconds slice);
