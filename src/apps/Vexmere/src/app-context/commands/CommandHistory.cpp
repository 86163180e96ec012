/*
 * Runs undoable steps and keeps them on two stacks whose backs are the next step to undo and the
 * next to redo. Both ways of adding a step, and push, end in record, which executes the item first
 * and stores it only on success. Undo and redo then move the same item between the stacks, so its
 * closures live until a stack is cleared. Each of these paths ends in notify, which derives the UI
 * flags from the stacks.
 */
#include "app-context/commands/CommandHistory.h"

#include "app-context/context/AppContext.h"
#include "app-context/facade/AppToUI.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <deque>

namespace vxai {

HistoryItem::HistoryItem(const AppContext* context, std::function<bool()> execFun, std::function<bool()> undoFun,
                         std::function<bool()> redoFun, const std::string& name)
    : appCtx(context),
      _execFun(std::move(execFun)),
      _undoFun(std::move(undoFun)),
      _redoFun(std::move(redoFun)),
      _itemName(name) {
    // Tests the members because the parameters have already been moved from. An empty redo
    // function is allowed, since redo then falls back to execute.
    VXAI_ASSERT(_execFun && _undoFun && appCtx);
}

namespace {

class CommandHistoryImpl final : public CommandHistory {
public:
    explicit CommandHistoryImpl(const AppContext* context) : _appCtx(context) {}

    bool add(std::function<bool()> execFun, std::function<bool()> undoFun, const std::string& name) override {
        return push(std::make_unique<HistoryItem>(_appCtx, std::move(execFun), std::move(undoFun), nullptr, name));
    }

    bool push(std::unique_ptr<HistoryItem>&& item) override { return record(std::move(item), true); }

    bool addKeepingRedo(std::function<bool()> execFun, std::function<bool()> undoFun,
                        const std::string& name) override {
        return record(std::make_unique<HistoryItem>(_appCtx, std::move(execFun), std::move(undoFun), nullptr, name),
                      false);
    }

    bool record(std::unique_ptr<HistoryItem>&& item, bool emptyRedo) {
        if (!item->execute()) {
            // A stale request (its shot is gone) must not end the application,
            // nor take the user's redo stack with it.
            Log()->warn("Execution failed for {}", item->getItemName());
            notify();
            return false;
        }
        // Must follow the successful execute, or a failed step would cost the redo stack.
        // clearRedo sends its own notification before the push: with no undo steps and two redo
        // steps, the UI gets (false, false), then (true, false).
        if (emptyRedo) clearRedo();
        _undoStack.push_back(std::move(item));
        notify();
        return true;
    }

    bool clear() override {
        // Holds back the notifications of the two clears, so the UI sees just the final state.
        _notifyEnabled = false;
        clearUndo();
        clearRedo();
        _notifyEnabled = true;
        notify();
        return true;
    }

    bool canUndo() const override { return !_undoStack.empty(); }
    bool canRedo() const override { return !_redoStack.empty(); }
    std::string undoName() const override {
        return _undoStack.empty() ? std::string() : _undoStack.back()->getItemName();
    }

    void clearUndo() override { clearStack(_undoStack); }
    void clearRedo() override { clearStack(_redoStack); }

    void undo() override {
        VXAI_RECOVERABLE_ASSERT_MSG(canUndo(), return, "Undo stack is empty");
        _undoStack.back()->undo();
        // Moving leaves a null pointer at the back, which pop_back then removes.
        _redoStack.push_back(std::move(_undoStack.back()));
        _undoStack.pop_back();
        notify();
    }

    void redo() override {
        VXAI_RECOVERABLE_ASSERT_MSG(canRedo(), return, "Redo stack is empty");
        _redoStack.back()->redo();
        _undoStack.push_back(std::move(_redoStack.back()));
        _redoStack.pop_back();
        notify();
    }

    void notify() override {
        if (AppToUI* ui = _appCtx->getAppToUI()) ui->undoRedoEnabledFn(canUndo(), canRedo());
    }

private:
    using Stack = std::deque<std::unique_ptr<HistoryItem>>;

    void clearStack(Stack& stack) {
        // The member is already empty when the temporary destroys the old items.
        Stack().swap(stack);
        if (_notifyEnabled) notify();
    }

    const AppContext* _appCtx;
    bool _notifyEnabled = true;
    Stack _undoStack;
    Stack _redoStack;
};

}  // namespace

std::unique_ptr<CommandHistory> CommandHistory::Create(AppContext* context) {
    return std::make_unique<CommandHistoryImpl>(context);
}

}  // namespace vxai
