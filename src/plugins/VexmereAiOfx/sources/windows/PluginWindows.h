#pragma once
// The plug-in's own small windows, drawn with Dear ImGui on SDL2: the match
// progress bar, the match error notice, the input-profile choice of a new
// reference, the reference picker, the X01 export form and the progress form.
// Each blocks the calling thread until it closes. Only one may be open at a
// time in the process ("A window is already open" otherwise). SDL's video,
// timer and game-controller subsystems are started and stopped per window
// (SDL_InitSubSystem / SDL_QuitSubSystem), so a host that uses SDL itself
// keeps it running.
//
// Test seams (WindowTestHooks): a hook run before every frame of a window,
// which may push SDL events (mouse buttons at their event position, keys by
// scancode), and a folder into which each window's last frame is saved as
// "<window id>.png".

#include "library/LibraryWindow.h"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct X01Metadata;

// The window ids of the PNG files and hooks.
namespace window_ids {
inline constexpr const char* kProgress = "progress";
inline constexpr const char* kError = "error";
inline constexpr const char* kIDT = "idt";
inline constexpr const char* kReference = "reference";
inline constexpr const char* kExportX01 = "exportx01";
inline constexpr const char* kProgressForm = "progressform";
inline constexpr const char* kFilePanel = "filepanel";
}  // namespace window_ids

struct WindowTestHooks {
    // (window id, frame number from 0) before the frame's events are read.
    std::function<void(const std::string& id, int frame)> beforeFrame;
    // Where each window's last frame goes; empty: nowhere.
    std::string pngFolder;
    // The picker's clock for double clicks; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
};
// The hooks in use; null: none.
void SetWindowTestHooks(const WindowTestHooks* hooks);

// Until the value reaches 0.999 or falls below -0.1; one frame without a value.
void showProgressBar(std::atomic<double>* progress);
// "Unable to perform match" until OK or Enter.
void showMatchError();
// The input profile of a new reference: *idt becomes the chosen profile's
// colour-space code when the window closes (unchanged when it does not open).
void showIDTSelection(int* idt);
// The picker over the library: a document path, "newRef", or empty.
void showReferenceSelection(std::string& result, LibraryWindow& library);
// One tab of the picker.
void displayImagesInGrid(std::vector<refImage>& images, refImage*& chosen, bool& openNow,
                         std::chrono::steady_clock::time_point& lastClick,
                         std::chrono::steady_clock::time_point& clickTime, int& lastIndex);
// The X01 export form (name, note, categories, tags); true on OK with `out` filled.
bool showExportX01Form(X01Metadata& out);
// The progress form: the progress x 100 (10 without a value), closing below
// 0 or above 99.
void showPopupWithProgressPointer(std::atomic<double>* progress);

// The picker's column count for a content width: width / 300, at least 1.
int PickerColumns(float contentWidth);
// The progress bar's end test.
bool ProgressBarDone(const std::atomic<double>* progress);
// The progress form's bar value; negative or above 99: close.
double ProgressFormValue(const std::atomic<double>* progress);

// Runs one SDL/ImGui window (the frame loop every window shares); `frame`
// draws the content inside the full-window ImGui window and returns true when
// done. `onOpen` runs once the renderer exists. False when another window is
// open or SDL, the window or the renderer could not be made (logged).
struct WindowSpec {
    const char* id;
    const char* title;
    int width, height;
    bool resizable;
    const char* initError;
    const char* windowError;
    const char* rendererError;
};
struct FrameInput {
    bool enter = false, escape = false, keyN = false;
    int windowWidth = 0, windowHeight = 0;
};
bool RunPluginWindow(const WindowSpec& spec, const std::function<bool(const FrameInput&)>& frame,
                     const std::function<void(struct SDL_Renderer*)>& onOpen = {}, bool flagAlreadySet = false);

// The process-wide window-open flag (test and set in one step).
bool TryTakeWindowFlag();
void ReleaseWindowFlag();

namespace ImGui {
bool BufferingBar(const char* label, float value, const ImVec2& size, const ImU32& background, const ImU32& foreground);
}
