/*
 * Runs each of the plug-in's windows through one blocking frame loop, RunPluginWindow, which sets
 * up SDL and ImGui, collects input, calls back for the content and tears everything down again.
 * The window functions keep their state in locals that their callbacks capture by reference, and
 * read the outcome once the loop returns. One atomic flag admits a single window at a time; the
 * reference picker takes it early, before it loads the library, and passes it on to the loop. The
 * optional test hooks can feed events, replace the picker's clock and save the frames drawn.
 */
#include "windows/PluginWindows.h"

#include "ColorSpaceMappings.h"
#include "PluginLog.h"
#include "files/FileActions.h"
#include "match/MatchImagePrep.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

std::atomic<bool> g_windowOpen{false};
// Borrowed, not copied: the hooks object must outlive every window that runs while it is set.
const WindowTestHooks* g_hooks = nullptr;

// The same mask goes to SDL_InitSubSystem and SDL_QuitSubSystem. SDL counts the users of each
// subsystem, so the two calls must match on every path.
constexpr Uint32 kSubsystems = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;

int Rec709ChoiceIndex() { return find_value_or_zero(input_localMapping, "REC 709 | Gamma 2.4"); }

// Holds a value of input_localMapping, not a row of the list. It is worked out at the first call
// rather than when the plug-in is loaded.
int& RememberedIDTChoice() {
    static int choice = Rec709ChoiceIndex();
    return choice;
}

// Must run after drawing and before SDL_RenderPresent, since the back buffer's content is not
// defined once presented. Does nothing without a folder, and any SDL failure just skips the
// picture.
void SaveFrame(const WindowSpec& spec, SDL_Renderer* renderer) {
    if (!g_hooks || g_hooks->pngFolder.empty()) return;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // Four bytes a pixel with no row padding, which is why the read below uses a pitch of w * 4.
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4) != 0) return;
    writeRGBA32Image(g_hooks->pngFolder + "/" + spec.id + ".png", std::uint32_t(w), std::uint32_t(h), pixels);
}

// Mouse buttons of scripted (or real) SDL events, taken at the event's own
// position; the SDL back end reads the pointer from the system instead.
struct EventMouse {
    // Until the first left-button event the back end's own pointer stays in use; from then on
    // these values replace it in each frame.
    bool seen = false;
    float x = 0, y = 0;
    bool held = false;
    bool pressedThisFrame = false;
};

}  // namespace

void SetWindowTestHooks(const WindowTestHooks* hooks) { g_hooks = hooks; }

bool TryTakeWindowFlag() {
    bool expected = false;
    // Test and set happen as one atomic step, so of two threads asking together exactly one gets
    // true.
    return g_windowOpen.compare_exchange_strong(expected, true);
}

void ReleaseWindowFlag() { g_windowOpen = false; }

// With flagAlreadySet the caller has taken the window flag and gives it up here: it is released on
// every way out, failures included. A true result means only that the window opened and closed;
// what the user chose travels through the variables the frame callback captures.
bool RunPluginWindow(const WindowSpec& spec, const std::function<bool(const FrameInput&)>& frame,
                     const std::function<void(SDL_Renderer*)>& onOpen, bool flagAlreadySet) {
    auto log = glLog::GetLogger();
    if (!flagAlreadySet && !TryTakeWindowFlag()) {
        log->warn("A window is already open");
        return false;
    }
    // Declared after the refusal above, so a refused call does not release the flag that belongs
    // to the window already open.
    struct FlagGuard {
        ~FlagGuard() { ReleaseWindowFlag(); }
    } flagGuard;
    // Windows open on a desktop display only: elsewhere SDL falls back to
    // drivers (the console's KMS/DRM, offscreen) whose windows nobody sees or answers.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        log->critical(fmt::runtime(spec.initError), "no display");
        return false;
    }
    // Only the desktop drivers, unless the user names one.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    // The driver whose display variable is set is tried first, the other second. With only
    // WAYLAND_DISPLAY set the order is "wayland,x11".
    if (!named || !*named) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && *x11 ? "x11,wayland" : "wayland,x11");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        log->critical(fmt::runtime(spec.initError), SDL_GetError());
        return false;
    }
    // Checks what SDL really started, since a driver named by the user can be one without a
    // desktop: "dummy" starts without error and is turned away here. The subsystems were already
    // started, so they are given back before returning.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driverName = driver ? driver : "";
    if (driverName != "x11" && driverName != "wayland") {
        log->critical(fmt::runtime(spec.initError), "no desktop display (video driver \"" + driverName + "\")");
        SDL_QuitSubSystem(kSubsystems);
        return false;
    }
    SDL_SetHint("SDL_IME_SHOW_UI", "1");
    // The window's pixels go straight to X (no OpenGL window surface either).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_ALWAYS_ON_TOP;
    if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(spec.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, spec.width,
                                          spec.height, flags);
    if (!window) {
        log->critical(fmt::runtime(spec.windowError), SDL_GetError());
        SDL_QuitSubSystem(kSubsystems);
        return false;
    }
    // The software renderer: no OpenGL context of ours inside the host's
    // process (hosts keep their own current), and these windows are small.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        log->critical("{}", spec.rendererError);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(kSubsystems);
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Stops ImGui from writing its settings file into the host's working directory.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    // Textures belong to a renderer, so this is the earliest point where a caller can create them,
    // and it comes before the first frame that draws them.
    if (onOpen) onOpen(renderer);

    const Uint32 windowId = SDL_GetWindowID(window);
    EventMouse mouse;
    bool done = false;
    for (int frameNo = 0; !done; ++frameNo) {
        if (g_hooks && g_hooks->beforeFrame) g_hooks->beforeFrame(spec.id, frameNo);
        // Made anew for each frame, so a key press counts in one frame only.
        FrameInput input;
        mouse.pressedThisFrame = false;
        SDL_Event event;
        // The queue is emptied before drawing, so everything that arrived since the last frame
        // acts together. ImGui sees each event too, which keeps its text fields and navigation
        // working.
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) done = true;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                event.window.windowID == windowId)
                done = true;
            if (event.type == SDL_KEYDOWN) {
                const SDL_Scancode code = event.key.keysym.scancode;
                // Or-ing keeps a press seen earlier in this drain when other keys follow it.
                input.enter |= code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
                input.escape |= code == SDL_SCANCODE_ESCAPE;
                input.keyN |= code == SDL_SCANCODE_N;
            }
            if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
                // Other buttons leave the left button's state and position untouched; ImGui has
                // already received them above.
                if (event.button.button != SDL_BUTTON_LEFT) continue;
                mouse.seen = true;
                mouse.x = float(event.button.x);
                mouse.y = float(event.button.y);
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                mouse.pressedThisFrame |= down;
                mouse.held = down;
            }
        }
        // Closing the window skips the callback, so the callers' variables keep what earlier
        // frames left in them.
        if (done) break;
        SDL_GetWindowSize(window, &input.windowWidth, &input.windowHeight);
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // Has to sit between the back end's new frame, which writes the system pointer into io,
        // and ImGui::NewFrame, which reads it.
        if (mouse.seen) {
            io.MousePos = ImVec2(mouse.x, mouse.y);
            // A press and release drained in one frame leave held false; pressedThisFrame still
            // shows the button down for that frame. The next frame shows it up, and ImGui sees a
            // complete click.
            io.MouseDown[0] = mouse.held || mouse.pressedThisFrame;
        }
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("##plugin-window", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        // A true result does not cut the frame short: it is still rendered, saved and presented,
        // and the loop ends afterwards.
        done = frame(input);
        ImGui::End();
        ImGui::Render();
        // ImGui lays out in window units. On a high-density display where a 360-wide window has
        // 720 pixels, the scale is 2.
        SDL_RenderSetScale(renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
        SDL_SetRenderDrawColor(renderer, 30, 30, 30, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        SaveFrame(spec, renderer);  // each frame over the last: the file holds the last one
        SDL_RenderPresent(renderer);
        SDL_Delay(16);  // about 60 frames a second: the software renderer has no vertical sync
    }
    // Taken down in reverse order: the back ends need the ImGui context and the renderer, and the
    // renderer needs its window. Destroying the renderer also frees the textures made in onOpen.
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(kSubsystems);
    return true;
}

// Draws a bar over the left 70% of the width and three moving dots over the rest. The dots run on
// ImGui's clock, so they move even while the value stands still. Returns false when nothing was
// drawn.
bool ImGui::BufferingBar(const char* label, float value, const ImVec2& size, const ImU32& background,
                         const ImU32& foreground) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    ImVec2 barSize = size;
    // With a frame padding of 4, a width of 320 becomes 312: the bar takes 218.4 and the dots the
    // remaining 93.6.
    barSize.x -= style.FramePadding.x * 2;
    const ImRect bb(pos, ImVec2(pos.x + barSize.x, pos.y + barSize.y));
    ItemSize(bb, style.FramePadding.y);
    // The space is already reserved by ItemSize, so a clipped bar still keeps the layout below it
    // in place.
    if (!ItemAdd(bb, id)) return false;
    const float circleStart = barSize.x * 0.7f;
    const float circleEnd = barSize.x;
    const float circleWidth = circleEnd - circleStart;
    window->DrawList->AddRectFilled(bb.Min, ImVec2(pos.x + circleStart, bb.Max.y), background);
    window->DrawList->AddRectFilled(bb.Min, ImVec2(pos.x + circleStart * value, bb.Max.y), foreground);
    const float t = float(g.Time);
    const float r = barSize.y / 2;
    const float speed = 1.5f;
    // About a third of the 1.5-second cycle apart, which spaces the dots evenly.
    const float phases[3] = {0.0f, 0.4995f, 0.999f};
    for (float phase : phases) {
        // Grows from 0 to circleWidth + r over 1.5 seconds and then starts again. It is subtracted
        // from the right end, so each dot travels leftwards to just past the end of the bar.
        const float o = (circleWidth + r) * std::fmod(t + phase, speed) / speed;
        window->DrawList->AddCircleFilled(ImVec2(pos.x + circleEnd - o, bb.Min.y + r), r, background);
    }
    return true;
}

// Values slightly below zero do not end the window: -0.05 keeps it open, -0.2 closes it. A null
// pointer counts as done, so the bar closes after a single frame.
bool ProgressBarDone(const std::atomic<double>* progress) {
    if (!progress) return true;
    const double v = progress->load();
    return v >= 0.999 || v < -0.1;
}

// 0.5 gives 50. The 10 for a null pointer lies inside the range that keeps the form open, so such
// a form stays until its window is closed.
double ProgressFormValue(const std::atomic<double>* progress) { return progress ? progress->load() * 100.0 : 10.0; }

void showProgressBar(std::atomic<double>* progress) {
    const WindowSpec spec{window_ids::kProgress, "Match Progress", 360, 40, false,
                          "Error initializing progress window: {}", "Error creating progress window: {}",
                          "Error creating progress renderer"};
    RunPluginWindow(spec, [&](const FrameInput&) {
        ImGui::SetCursorPos(ImVec2(18, 17));
        const ImGuiStyle& style = ImGui::GetStyle();
        // Clamped for drawing only. The end test below reads the raw value, as a negative one is a
        // signal to close.
        const float value = progress ? float(std::clamp(progress->load(), 0.0, 1.0)) : 0.0f;
        ImGui::BufferingBar("##buffer_bar", value, ImVec2(320, 6), ImGui::GetColorU32(style.Colors[ImGuiCol_Button]),
                            ImGui::GetColorU32(style.Colors[ImGuiCol_ButtonHovered]));
        return ProgressBarDone(progress);
    });
}

// The outcome of RunPluginWindow is not used: if the notice can't open, the log is the only trace.
void showMatchError() {
    const WindowSpec spec{window_ids::kError, "Match Error", 280, 80, false, "Error initializing error window: {}",
                          "Error creating error window: {}", "Error creating error renderer"};
    RunPluginWindow(spec, [&](const FrameInput& input) {
        ImGui::SetWindowSize(ImVec2(280, 80));
        ImGui::SetWindowFontScale(1.4f);
        ImGui::SetCursorPos(ImVec2(24, 10));
        ImGui::TextUnformatted("Unable to perform match");
        ImGui::SetCursorPos(ImVec2(120, 44));
        const bool ok = ImGui::Button("OK");
        return ok || input.enter;
    });
}

void showIDTSelection(int* idt) {
    std::vector<std::pair<int, std::string>> byIndex;
    // Swapped to (index, name) so that the sort puts the list in index order rather than by name.
    for (const auto& [name, index] : input_localMapping) byIndex.emplace_back(index, name);
    std::sort(byIndex.begin(), byIndex.end());
    std::vector<const char*> names;
    // These pointers lead into the strings of byIndex, which must not be changed or re-sorted
    // while the window runs.
    for (const auto& entry : byIndex) names.push_back(entry.second.c_str());
    int& choice = RememberedIDTChoice();
    // The same profile that choice starts from, so OK without touching the list returns the one
    // shown.
    std::string chosen = "REC 709 | Gamma 2.4";
    const WindowSpec spec{window_ids::kIDT, "Select Reference IDT", 400, 120, false, "Error initializing IDT window: {}",
                          "Error creating IDT window: {}", "Error creating IDT renderer"};
    const bool opened = RunPluginWindow(spec, [&](const FrameInput& input) {
        ImGui::SetWindowSize(ImVec2(400, 120));
        ImGui::SetWindowFontScale(1.2f);
        ImGui::SetCursorPos(ImVec2(10, 15));
        ImGui::PushItemWidth(380);
        // The combo works with rows, while choice holds a mapping index, so the row is looked up
        // again each frame. An index not in the list shows row 0.
        int position = 0;
        for (std::size_t i = 0; i < byIndex.size(); ++i)
            if (byIndex[i].first == choice) position = int(i);
        if (ImGui::Combo("###", &position, names.data(), int(names.size()))) {
            choice = byIndex[std::size_t(position)].first;
            chosen = byIndex[std::size_t(position)].second;
        }
        ImGui::PopItemWidth();
        ImGui::SetWindowFontScale(1.4f);
        ImGui::SetCursorPos(ImVec2(180, 60));
        const bool ok = ImGui::Button("OK");
        return ok || input.enter;
    });
    // The name links the two tables: input_localMapping orders the list, input_globalMapping
    // supplies the code handed back. Closing the window by its frame also writes the current
    // choice.
    if (opened && idt) *idt = find_value_or_zero(input_globalMapping, chosen);
    // Back to the default, so the next window opens on the profile that its chosen begins with.
    choice = Rec709ChoiceIndex();
}

// 650 gives 2 columns; 250 would give 0 and is raised to 1, which also keeps the grid's modulo
// from dividing by zero.
int PickerColumns(float contentWidth) { return std::max(1, int(std::floor(contentWidth / 300.0f))); }

// A click selects an entry, and a second one on the same index within 500 ms sets openNow. The
// caller owns all the click state, because it must last from one frame to the next.
void displayImagesInGrid(std::vector<refImage>& images, refImage*& chosen, bool& openNow,
                         std::chrono::steady_clock::time_point& lastClick,
                         std::chrono::steady_clock::time_point& clickTime, int& lastIndex) {
    const int columns = PickerColumns(ImGui::GetContentRegionAvail().x);
    for (std::size_t i = 0; i < images.size(); ++i) {
        refImage& entry = images[i];
        // Gives each button its own ImGui ID, even where several entries share a texture or have
        // none.
        ImGui::PushID(int(i));
        const ImVec4 tint = entry.selected ? ImVec4(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f) : ImVec4(1, 1, 1, 1);
        if (ImGui::ImageButton(reinterpret_cast<ImTextureID>(entry.texture),
                               ImVec2(float(entry.width), float(entry.height)), ImVec2(0, 0), ImVec2(1, 1), -1,
                               ImVec4(0, 0, 0, 0), tint)) {
            for (refImage& other : images) other.selected = false;
            entry.selected = true;
            // Points into the caller's vector, so entries must not be added or removed while
            // chosen is in use.
            chosen = &entry;
            const auto now = g_hooks && g_hooks->now ? g_hooks->now() : std::chrono::steady_clock::now();
            clickTime = now;
            // Clicks at 0, 600 and 900 ms on one entry: the second comes too late and starts a new
            // pair, the third follows it by 300 ms and opens.
            if (lastIndex == int(i) && now - lastClick < std::chrono::milliseconds(500)) {
                openNow = true;
            } else {
                lastClick = now;
                lastIndex = int(i);
            }
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.name.c_str());
        ImGui::PopID();
        // With 3 columns and 7 images, rows end after indexes 2 and 5. The last image never asks
        // for a neighbour, so what follows starts on a new line.
        if ((int(i) + 1) % columns != 0 && i + 1 < images.size()) ImGui::SameLine();
    }
}

// The order is window flag, library hold, load, window. Taking the flag first means a second
// picker is turned away before it touches the library.
void showReferenceSelection(std::string& result, LibraryWindow& library) {
    auto log = glLog::GetLogger();
    if (!TryTakeWindowFlag()) {
        log->warn("A window is already open");
        return;
    }
    // The picker holds the library from its load until its window closes: a
    // load that starts meanwhile (another instance's background load) finds
    // it held and returns, instead of rewriting the entries the window reads.
    if (!library.hold(true)) {
        // RunPluginWindow has not taken over the flag yet, so this way out has to release it by
        // hand.
        ReleaseWindowFlag();
        log->warn("Library thumbnails are currently processing");
        return;
    }
    // Releases the hold when the function ends, which is after the texture pointers at the bottom
    // have been cleared.
    struct Held {
        LibraryWindow& library;
        ~Held() { library.release(); }
    } held{library};
    // Runs under the hold taken above and before the window exists; thumbnails become textures
    // later, in the onOpen callback.
    library.loadHeld();
    refImage* chosen = nullptr;
    bool openNow = false;
    std::chrono::steady_clock::time_point lastClick{}, clickTime{};
    int lastIndex = -1;
    const WindowSpec spec{window_ids::kReference, "Select Reference", 930, 600, true,
                          "Error initializing reference window: {}", "Error creating reference window: {}",
                          "Error creating reference renderer"};
    // Every button and key leaves through here: it clears the highlight of the chosen entry, which
    // lives in the library and would outlast the window, and returns true to end the loop.
    auto finish = [&](std::string value) {
        if (chosen) chosen->selected = false;
        result = std::move(value);
        return true;
    };
    // The closing true hands over the flag taken at the top; RunPluginWindow releases it even if
    // the window can't be made.
    RunPluginWindow(
        spec,
        [&](const FrameInput& input) {
            ImGui::SetWindowSize(ImVec2(float(input.windowWidth), float(input.windowHeight)));
            ImGui::SetWindowFontScale(1.2f);
            if (ImGui::BeginTabBar("Tabs")) {
                if (ImGui::BeginTabItem("Vexmere Ai")) {
                    displayImagesInGrid(library.vxaiImages, chosen, openNow, lastClick, clickTime, lastIndex);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("User")) {
                    displayImagesInGrid(library.userImages, chosen, openNow, lastClick, clickTime, lastIndex);
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
            const ImGuiStyle& style = ImGui::GetStyle();
            float buttons = 0;
            for (const char* label : {"New Reference", "Cancel", "Open"})
                buttons += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
            // Centres the row: the widths of three buttons plus the two gaps between them. In a
            // window narrower than the row it starts at 0 instead of a negative position.
            const float x = std::max(0.0f, (float(input.windowWidth) - buttons - style.ItemSpacing.x * 2) / 2);
            const float contentBottom = ImGui::GetCursorPosY();
            // In a 600-high window, content ending at 300 puts the buttons at 560. Content ending
            // at 580 would run into them, so they go below it, at 600, and are reached by
            // scrolling.
            const float y = contentBottom + 40 > float(input.windowHeight) ? contentBottom + 20
                                                                             : float(input.windowHeight) - 40;
            ImGui::SetCursorPos(ImVec2(x, y));
            const bool newRef = ImGui::Button("New Reference");
            ImGui::SameLine();
            const bool cancel = ImGui::Button("Cancel");
            ImGui::SameLine();
            const bool open = ImGui::Button("Open");
            // The order settles frames with several inputs: a new reference wins over cancelling,
            // and cancelling over opening.
            if (newRef || input.keyN) return finish("newRef");
            if (cancel || input.escape) return finish("");
            // Opening with nothing selected gives the same empty result as Cancel.
            if (open || openNow || input.enter) return finish(chosen ? chosen->path : "");
            return false;
        },
        [&](SDL_Renderer* renderer) { library.SDLCreateThumbTexture(renderer); }, true);
    // The textures died with the renderer.
    for (auto* list : {&library.vxaiImages, &library.userImages})
        for (refImage& entry : *list) entry.texture = nullptr;
}

bool showExportX01Form(X01Metadata& out) {
    // The form edits this local copy and starts from its defaults, not from what out holds. out is
    // written only after OK or Enter, so a cancelled form leaves it as it was.
    X01Metadata fields;
    bool accepted = false;
    const WindowSpec spec{window_ids::kExportX01, "Export X01", 460, 230, false,
                          "Error initializing export window: {}", "Error creating export window: {}",
                          "Error creating export renderer"};
    RunPluginWindow(spec, [&](const FrameInput& input) {
        ImGui::SetWindowSize(ImVec2(460, 230));
        ImGui::PushItemWidth(300);
        ImGui::InputText("Name", &fields.name);
        ImGui::InputText("Note", &fields.note);
        ImGui::InputText("Categories", &fields.categories);
        ImGui::InputText("Tags", &fields.tags);
        ImGui::PopItemWidth();
        ImGui::TextDisabled("Categories and tags: comma-separated");
        ImGui::SetCursorPos(ImVec2(300, 180));
        const bool ok = ImGui::Button("OK", ImVec2(60, 0));
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel", ImVec2(70, 0));
        if (ok || input.enter) {
            accepted = true;
            return true;
        }
        return cancel || input.escape;
    });
    if (accepted) out = fields;
    return accepted;
}

void showPopupWithProgressPointer(std::atomic<double>* progress) {
    const WindowSpec spec{window_ids::kProgressForm, "Match Progress", 360, 60, false,
                          "Error initializing progress window: {}", "Error creating progress window: {}",
                          "Error creating progress renderer"};
    RunPluginWindow(spec, [&](const FrameInput&) {
        // Read once a frame, so the bar drawn and the closing test below use the same number even
        // while another thread updates the progress.
        const double value = ProgressFormValue(progress);
        ImGui::SetWindowSize(ImVec2(360, 60));
        ImGui::SetCursorPos(ImVec2(20, 18));
        // ImGui's bar takes a fraction: 50 becomes 0.5. The clamp touches only the drawing, so a
        // negative value still closes the form below.
        ImGui::ProgressBar(float(std::clamp(value, 0.0, 100.0) / 100.0), ImVec2(320, 20));
        return value < 0.0 || value > 99.0;
    });
}
