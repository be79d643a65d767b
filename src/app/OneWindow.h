#pragma once

class SingleWindow;
class WizardView;

// Makes window the one that later launches of this user bring to the front,
// for as long as it is on screen: a window closed during an install waits
// hidden for its running step and gives up the claim, so the next launch
// opens a window of its own instead of raising the hidden one. A later
// launch's choice of components is handed to it while it can take it.
void serveAsTheOneWindow(SingleWindow& claim, WizardView& window);
