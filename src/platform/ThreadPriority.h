#pragma once

// Lets the calling thread yield the processor to the window's thread: on a
// busy machine the main thread is scheduled first, so the window keeps
// answering. Threads the calling thread starts later inherit the lower
// priority where the system passes it on.
void lowerThisThreadsPriority();
