#pragma once
// The undo/redo history of the open project. Main thread only.
//
// Every undoable change is a HistoryItem: a function that performs it, one
// that reverts it, an optional one that performs it again on redo (the
// execute function when empty) and a display name. The history runs a new
// item at once, keeps it on the undo stack and moves it between the undo and
// redo stacks; after every change it tells the UI whether undo and redo are
// possible through the UI facade's undoRedoEnabledFn(canUndo, canRedo).
//
// A command that finds its subject gone (a stale request: its shot was deleted
// meanwhile) returns false from its execute function: the history logs
// "Execution failed for <name>", records nothing and the application goes on.

#include <functional>
#include <memory>
#include <string>

namespace vxai {

class AppContext;

class HistoryItem {
public:
    // A missing execute or undo function or context is fatal.
    HistoryItem(const AppContext* context, std::function<bool()> execFun, std::function<bool()> undoFun,
                std::function<bool()> redoFun, const std::string& name);
    virtual ~HistoryItem() = default;
    HistoryItem(const HistoryItem&) = delete;
    HistoryItem& operator=(const HistoryItem&) = delete;

    virtual bool undo() const { return _undoFun(); }
    virtual bool redo() const { return _redoFun ? _redoFun() : _execFun(); }
    virtual bool execute() const { return _execFun(); }
    const std::string& getItemName() const { return _itemName; }

protected:
    const AppContext* appCtx;

private:
    std::function<bool()> _execFun;
    std::function<bool()> _undoFun;
    std::function<bool()> _redoFun;
    std::string _itemName;
};

class CommandHistory {
public:
    virtual ~CommandHistory() = default;
    // A new, empty history that reports its state through the context's UI facade.
    static std::unique_ptr<CommandHistory> Create(AppContext* context);

    // Records and runs a command without a redo function; true when it was recorded.
    virtual bool add(std::function<bool()> execFun, std::function<bool()> undoFun, const std::string& name) = 0;
    // Runs the item and, when it succeeded, empties the redo stack and records
    // it; a failed item leaves both stacks as they were.
    virtual bool push(std::unique_ptr<HistoryItem>&& item) = 0;
    // As add, but the redo stack is kept: for a step that arrives from work
    // in the background and must not take the user's redo steps with it.
    virtual bool addKeepingRedo(std::function<bool()> execFun, std::function<bool()> undoFun,
                                const std::string& name) = 0;
    // Empties both stacks and notifies once.
    virtual bool clear() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // The name of the step an undo would take back (empty when there is none).
    virtual std::string undoName() const = 0;
    virtual void clearUndo() = 0;
    virtual void clearRedo() = 0;
    // With an empty stack these log and change nothing.
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void notify() = 0;
};

}  // namespace vxai
