#include "../ThreadPriority.h"

#include <windows.h>

// Below normal rather than background mode: background mode lowers the
// thread's disk priority too, which would make an install crawl.
void lowerThisThreadsPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
