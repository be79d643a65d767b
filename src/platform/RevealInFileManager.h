#pragma once

#include <QString>

#include <functional>

// Opens a file-manager window with file selected; when no file manager can
// show it, opens folder instead. shown, when given, is called on the calling
// thread once it is known whether a file manager or folder window was asked
// to open (false: nothing could show it); that may be after this call has
// returned. Needs a running Qt event loop and a Gui application.
void revealInFileManager(const QString& file, const QString& folder,
                         std::function<void(bool shown)> shown = {});
