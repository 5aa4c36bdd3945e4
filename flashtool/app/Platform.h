#pragma once

#include <string>

// The two process and console calls that exist only on Windows; elsewhere the
// nearest equivalent or nothing. And the choice of the Qt platform where a display
// may be missing.
namespace platform {

// Raises the process priority class to high (never lowers it). Returns false when
// the system refused.
bool raiseProcessPriority();

// Sets the console window's title. Never writes to standard output.
void setConsoleTitle(const char* title);

enum class QtPlatform {
    AsIs,       // the user's QT_QPA_PLATFORM, or Qt's own choice for the window on a display
    Offscreen,  // a console run: it never needs a display
    NoDisplay,  // the window without a display: it cannot open
};

// The Qt platform for a run with `argc` arguments (program name included), from the
// environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (null when unset; empty
// counts as unset).
QtPlatform chooseQtPlatform(int argc, const char* qpaPlatform, const char* display, const char* waylandDisplay);

// Applies that choice to this process before the application object is built. Returns
// false when the window has no display; its one-line message is then on standard error.
bool prepareQtPlatform(int argc);

// Qt's start-up looks into the runtime folder, and without XDG_RUNTIME_DIR it warns and
// makes one in the temporary folder. For a console run without the variable this
// makes a private folder, names it there, and removes it (and the variable) again on
// `remove()` or at the latest on destruction. Elsewhere it does nothing.
class StartupRuntimeFolder
{
public:
    explicit StartupRuntimeFolder(int argc);
    ~StartupRuntimeFolder();
    StartupRuntimeFolder(const StartupRuntimeFolder&) = delete;
    StartupRuntimeFolder& operator=(const StartupRuntimeFolder&) = delete;

    void remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
