/*
 * Connects a test to the file actions: the constructor registers the object with SetActionDialogs
 * and the destructor sets null, so actions run in between draw on the queued answers and leave
 * their requests here for the test to check.
 */
#pragma once
// Scripted answers for the file actions' panel and windows (tests): every
// request is recorded, every answer taken from a queue (empty: cancel).

#include "files/FileActions.h"
#include "library/LibraryWindow.h"

#include <deque>
#include <string>
#include <vector>

class FakeDialogs final : public ActionDialogs {
public:
    FakeDialogs() { SetActionDialogs(this); }
    ~FakeDialogs() override { SetActionDialogs(nullptr); }
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    std::string filePanel(const FilePanelRequest& request) override {
        panelRequests.push_back(request);
        return Next(panelAnswers);
    }
    bool exportX01Form(X01Metadata& out) override {
        ++formsShown;
        if (!formAnswer) return false;
        out = *formAnswer;
        return true;
    }
    void selectIDT(int* idt) override {
        // The start value is stored first, because an answer overwrites the same int.
        idtStart = *idt;
        if (idtAnswer) *idt = idtAnswer;
    }
    void selectReference(std::string& result, LibraryWindow&) override { result = Next(referenceAnswers); }

    std::deque<std::string> panelAnswers;
    std::deque<std::string> referenceAnswers;
    // Not owned: it must stay alive until the last exportX01Form call. Null acts as a cancelled
    // form.
    const X01Metadata* formAnswer = nullptr;
    int idtAnswer = 0;  // 0: leave the start value
    int idtStart = 0;
    int formsShown = 0;
    std::vector<FilePanelRequest> panelRequests;

private:
    static std::string Next(std::deque<std::string>& queue) {
        if (queue.empty()) return {};
        std::string s = queue.front();
        queue.pop_front();
        return s;
    }
};
