#pragma once
// Payloads of the frame-analysis system (frame searches, AI match, balancing, clustering) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "app-context/grading/GradingParams.h"
#include "app-context/analysis/ResultTicket.h"

#include "Core/ExtractCDL.h"
#include "Core/Reference.h"
#include "Core/project/Shot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// The kind of a shot version, as the project stores it.
using ShotVersionKind = eMatchKind;

namespace uievent {

struct MatchWithVersions {
    std::optional<MatchingRegionParams> matchingRegionParams;
};

struct FindFrameDarkestBrightest {
    bool darkest = true;  // false: the brightest frame
};

struct FindFrameMostSimilarToReference {
    std::optional<std::string> shotUUID;  // empty: the current shot
    std::optional<std::string> refUUID;   // empty: the current reference
};

struct MatchMultipleFrameWithReference {
    std::vector<std::string> shotUUIDs;
    std::optional<std::vector<std::int32_t>> frames;  // not read
    std::optional<MatchingRegionParams> matchingRegionParams;
};

struct BalanceShots {
    std::vector<std::string> shotUUIDs;
};

struct AutoBalanceShots {
    std::vector<std::string> shotUUIDs;
};

struct DinoCalculateClusters {
    std::vector<std::string> uuids;
    std::optional<std::int32_t> setting;  // not read
    std::string text;                     // not read
};

}  // namespace uievent

namespace msg {

struct FindFrameMostSimilarToReferenceCompleted {
    std::int32_t existingIndex = -1;  // -1: a new scan; else the index in the shot's frameMostSimilar
    std::string shotUuid;
    ShotHistogramVal match;
    ResultTicket ticket;
};

struct FindFrameDarkestBrightestCompleted {
    float time = 0.0f;  // normalised position the player is to show
    std::optional<float> darkest;
    std::optional<float> brightest;
    // The shot that was searched: the answer belongs to it even when another
    // shot became current while the search ran.
    std::optional<std::string> shotUuid;
};

// The viewer is to show the frame at `time` of the shot `shotUuid` (a Shot
// mode match found it there); dropped when another shot became active since.
struct ShowShotFrame {
    float time = 0.0f;  // normalised position
    std::string shotUuid;
};

struct MatchShotsToReferenceCompleted {
    struct StyleTransferResult {
        ExtractionResult cdlResult;
        RefCreateParamsWithSrc refCreateParams;  // sourceName: the matched shot; uid: the reference
        std::string versionUuid;
        ShotHistogramVal match;
        bool withVersions = false;
        ShotVersionKind versionKind = eMatchStyle;
        std::optional<std::int32_t> existingVersionIndex;
        std::optional<std::string> transferLUT;  // file stem in the user LUT folder
    };

    std::vector<StyleTransferResult> results;
    bool matchingRegionGiven = false;
    ResultTicket ticket;
};

}  // namespace msg

}  // namespace vxai
