#pragma once
// Payloads of editing: undo and redo, clipboard, selection, timeline navigation and modification, the timeline context menu.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// The Edit menu's operations on whole shots and on the undo history.
enum class EditModifier : std::int32_t {
    Undo = 0,
    Redo = 1,
    // 2 is not assigned
    Copy = 3,
    Paste = 4,
    Delete = 5,
    DeselectAll = 6,
    SelectAll = 7,
};

// The kind of a click on the timeline.
enum class SelectionToggleMode : std::int32_t {
    Single = 0,  // plain click: makes the shot active and clears the selection
    Toggle = 1,  // Control click: adds the shot to the selection or removes it
    Range = 2,   // Shift click: selects from the active shot to the clicked one
    Clear = 3,   // click beside the shots: no active shot, no selection
};

// The Timeline menu's navigation and scene edits.
enum class TimelineModifier : std::int32_t {
    PreviousShot = 0,
    NextShot = 1,
    PreviousScene = 2,
    NextScene = 3,
    MergeSceneLeft = 4,
    MergeSceneRight = 5,
    AddSceneMarker = 6,
    RemoveScene = 7,
};

// The entries of a shot's context menu and the main window's Copy and Paste.
enum class TimelineContextMenuModifier : std::int32_t {
    MatchOnlyThisShotToReference = 0,
    MatchSelectedShotsToReference = 1,
    MatchSceneToReference = 2,
    MatchAllShotsToReference = 3,
    CopyGrade = 4,
    PasteCopiedGradeToSelectedShots = 5,
    PasteCopiedGradeToScene = 6,
    PasteCopiedGradeToAllShots = 7,
    CopyShowlook = 8,
    PasteShowlookToSelectedShots = 9,
    PasteShowlookToScene = 10,
    PasteShowlookToAllShots = 11,
    PasteReferenceGradeToSelectedShots = 12,
    PasteReferenceGradeToScene = 13,
    PasteReferenceGradeToAllShots = 14,
    DeleteShot = 15,
    CopyGradeAndShowlook = 16,
    PasteGradeAndShowlookToSelectedShots = 17,
};

namespace uievent {

struct TimelineShotActivated {
    std::string shotUuid;
};

struct TimelineShotSelectionToggled {
    std::string shotUuid;  // empty for a click beside the shots
    SelectionToggleMode mode = SelectionToggleMode::Single;
};

struct TimelineModifierRequest {
    TimelineModifier modifier = TimelineModifier::PreviousShot;
    std::optional<std::string> sceneUuid;  // RemoveScene only
};

struct EditModifierRequest {
    EditModifier modifier = EditModifier::Undo;
    std::optional<std::vector<std::string>> uuids;  // not read
};

struct TimelineContextMenuRequest {
    TimelineContextMenuModifier modifier = TimelineContextMenuModifier::MatchOnlyThisShotToReference;
    std::optional<std::string> shotUuid;  // the shot the menu was opened on
};

}  // namespace uievent

}  // namespace vxai
