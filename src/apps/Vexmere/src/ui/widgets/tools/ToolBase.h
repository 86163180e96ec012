#pragma once
// The viewer interaction tools' framework: the abstract tool. A tool keeps a
// separate input state (press, release and current positions, canvas corners,
// held buttons and keys) for every widget registered with it, and exposes the
// hooks a concrete tool overrides. Widgets are not owned: a widget that is
// destroyed while still registered is skipped from then on. Main thread only.

#include <glm/vec2.hpp>

#include <QPointer>
#include <QWidget>

#include <any>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace vxai {

class ToolManager;

// The mouse buttons as bits of one set.
enum class eMouseButtonBits : std::uint32_t { Left = 1, Middle = 2, Right = 4, Back = 8, Forward = 16 };

constexpr unsigned Bits(eMouseButtonBits bit) { return static_cast<unsigned>(bit); }

// What a tool knows of one widget's input.
struct WidgetInputState {
    std::optional<glm::ivec2> mouseDownPos;
    std::optional<glm::ivec2> mouseUpPos;
    std::optional<glm::ivec2> currentMousePos;
    std::optional<glm::ivec2> canvasTopLeft;
    std::optional<glm::ivec2> canvasBottomRight;
    bool mouseInside = false;
    std::uint32_t mouseButtons = 0;
    std::set<std::uint32_t> keysDown;
};

class ToolBase {
public:
    explicit ToolBase(std::string toolName) : _toolName(std::move(toolName)) {}
    virtual ~ToolBase() = default;
    ToolBase(const ToolBase&) = delete;
    ToolBase& operator=(const ToolBase&) = delete;

    // Input of a registered widget (x, y in widget pixels); others are ignored.
    virtual void keyDown(unsigned key, QWidget* widget);
    virtual void keyUp(unsigned key, QWidget* widget);
    virtual void mouseWheel(int delta, QWidget* widget);
    virtual void mouseLeave(QWidget* widget);
    virtual void mouseEnter(QWidget* widget);
    virtual void mouseDown(int x, int y, unsigned buttons, QWidget* widget);
    virtual void mouseUp(int x, int y, unsigned buttons, QWidget* widget);
    virtual void mouseMove(int x, int y, QWidget* widget);
    // The canvas becomes (0, 0)-(width - 1, height - 1) of the widget.
    virtual void resizeCanvas(QWidget* widget);

    virtual std::optional<glm::ivec2> getMouseDownPos(QWidget* widget) const;
    virtual std::optional<glm::ivec2> getMouseUpPos(QWidget* widget) const;
    virtual std::optional<glm::ivec2> getCurrentMousePos(QWidget* widget) const;
    virtual unsigned getMouseButtons(QWidget* widget) const;
    virtual bool isMouseButtonDown(eMouseButtonBits bits, QWidget* widget) const;
    virtual bool isKeyDown(unsigned key, QWidget* widget) const;
    virtual void reset(QWidget* widget);
    virtual void resetAll();

    // Applies the tool's current selection.
    virtual void applyTool() = 0;
    virtual void activate(const std::any& params, bool notify);
    virtual void updateParam(const std::any& param);
    virtual void deActivate(bool notify);
    // Adds the widget with a fresh state unless it is there; true in both cases.
    virtual bool registerWidget(QWidget* widget);
    // Paints the tool over one widget.
    virtual void drawInternal(QWidget* widget) = 0;

    const std::string& getToolName() const { return _toolName; }
    void setToolManager(ToolManager* manager) { _toolManager = manager; }
    ToolManager* getToolManager() const { return _toolManager; }
    bool isRegistered(QWidget* widget) const;
    // True when the widget was registered.
    bool unregisterWidget(QWidget* widget);
    void draw(QWidget* widget);

    // The state kept for a registered widget, else null (for inspection).
    const WidgetInputState* inputState(QWidget* widget) const;

protected:
    // Sets the cursor of every registered widget that still exists; with
    // `repaint` each one is also repainted.
    void setCursorOnWidgets(Qt::CursorShape shape, bool repaint);

private:
    struct Entry {
        QPointer<QWidget> widget;
        WidgetInputState state;
    };
    WidgetInputState* stateOf(QWidget* widget);
    const WidgetInputState* stateOf(QWidget* widget) const;

    std::string _toolName;
    std::unordered_map<QWidget*, Entry> _widgetStates;
    ToolManager* _toolManager = nullptr;
};

}  // namespace vxai
