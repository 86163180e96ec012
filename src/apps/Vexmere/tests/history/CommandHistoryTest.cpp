// The undo/redo history: stack movement, UI notifications, stale commands.
#include "AppHarness.h"

#include "app-context/commands/CommandHistory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vxai;
using namespace vxai::testing;

namespace {

using States = std::vector<std::pair<bool, bool>>;

// Records what the undo history tells the interface and which commands it runs. The constructor
// subscribes to the enablement channel, so states collects one (undo, redo) pair per notification,
// while log collects the names of executed and undone commands. Tests clear states between steps
// to compare only the newest notifications.
class CommandHistoryTest : public ::testing::Test {
protected:
    CommandHistoryTest() {
        _sub = h.facade().undoRedoEnabledFn.bind([this](bool u, bool r) { states.emplace_back(u, r); });
    }
    CommandHistory& history() { return *h.context().getCommandHistory(); }

    // A command that appends "+name" on execute and "-name" on undo.
    void record(const std::string& name) {
        // The name is captured by value because the history keeps these functions after record has
        // returned.
        history().add([this, name] { log.push_back("+" + name); return true; },
                      [this, name] { log.push_back("-" + name); return true; }, name);
    }

    AppHarness h;
    States states;
    std::vector<std::string> log;

private:
    // Declared last and so destroyed first: the subscription ends while the vector its callback
    // writes to and the harness still exist.
    std::unique_ptr<Subscription> _sub;
};

TEST_F(CommandHistoryTest, EnablementFollowsEveryOperation) {
    record("a");
    // One add notifies twice: false, false when the redo stack is emptied, then true, false once
    // the command is recorded.
    EXPECT_EQ(states, (States{{false, false}, {true, false}}));
    states.clear();
    history().undo();
    EXPECT_EQ(states, (States{{false, true}}));
    states.clear();
    history().redo();
    record("b");  // runs, then empties the redo stack and records
    history().undo();
    history().undo();
    // In order: the redo of a, the two notifications from recording b (a is already undoable, so
    // both read true, false), the undo of b with a still left, and the undo of a.
    EXPECT_EQ(states, (States{{true, false}, {true, false}, {true, false}, {true, true}, {false, true}}));
    states.clear();
    history().clear();
    history().clear();
    // Clearing an already empty history still notifies.
    EXPECT_EQ(states, (States{{false, false}, {false, false}}));
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(history().canRedo());
}

TEST_F(CommandHistoryTest, UndoRedoRunCommandsInStackOrder) {
    record("a");
    record("b");
    record("c");
    history().undo();
    history().undo();
    history().undo();
    history().redo();
    EXPECT_EQ(log, (std::vector<std::string>{"+a", "+b", "+c", "-c", "-b", "-a", "+a"}));
    EXPECT_TRUE(history().canRedo());
    history().redo();
    history().redo();
    EXPECT_FALSE(history().canRedo());
    EXPECT_EQ(log.back(), "+c");

    // A new command after an undo drops the undone ones.
    history().undo();
    record("d");
    EXPECT_FALSE(history().canRedo());
    history().undo();
    history().undo();
    // The undos take back d and then b. Had c stayed in the history, it would have been undone
    // again in between.
    EXPECT_EQ(log.back(), "-b");
}

TEST_F(CommandHistoryTest, EmptyStacksAndFailedUndoChangeNothing) {
    history().undo();
    history().redo();
    // Undo and redo on empty stacks send no notification at all, and neither does subscribing.
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(log.empty());

    // An undo that reports failure still moves its command.
    history().add([] { return true; }, [] { return false; }, "x");
    history().undo();
    EXPECT_TRUE(history().canRedo());
    EXPECT_FALSE(history().canUndo());
}

TEST_F(CommandHistoryTest, StaleCommandIsLoggedAndNotRecorded) {
    record("a");
    history().undo();
    states.clear();
    int undos = 0;
    EXPECT_FALSE(history().add([] { return false; }, [&] { return ++undos > 0; }, "Change Grading"));
    EXPECT_FALSE(history().canUndo());
    EXPECT_TRUE(history().canRedo());  // the user's redo stack survives a command that did not run
    // A rejected command still sends one notification, carrying the unchanged state.
    EXPECT_EQ(states, (States{{false, true}}));
    history().undo();
    EXPECT_EQ(undos, 0);
    history().redo();
    EXPECT_EQ(log, (std::vector<std::string>{"+a", "-a", "+a"}));
}

TEST(HistoryItemTest, RedoFallsBackToExecute) {
    AppHarness h;
    int exec = 0, redo = 0;
    // With a null redo function, redo() calls the execute function, which raises exec to 1. The
    // second item has its own redo, so exec must stay at 1.
    HistoryItem plain(&h.context(), [&] { return ++exec > 0; }, [] { return true; }, nullptr, "n");
    EXPECT_TRUE(plain.redo());
    HistoryItem own(&h.context(), [&] { return ++exec > 0; }, [] { return true; }, [&] { return ++redo > 0; }, "n");
    EXPECT_TRUE(own.redo());
    EXPECT_EQ(exec, 1);
    EXPECT_EQ(redo, 1);
    EXPECT_EQ(own.getItemName(), "n");
    // A null execute function must end the process with a message naming _execFun. The death test
    // runs the statement in a child process, so the test itself survives.
    EXPECT_DEATH(HistoryItem(&h.context(), nullptr, [] { return true; }, nullptr, "n"), "_execFun");
}

}  // namespace
