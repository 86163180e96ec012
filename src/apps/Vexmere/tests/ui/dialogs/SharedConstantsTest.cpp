// The UI's shared constants: exact frame-rate presets, the two name lists,
// the preview sizes, the luma weights and the shared style sheets.

#include "UiHarness.h"

#include "project-state/ProjectSettings.h"
#include "ui/widgets/Styles.h"
#include "ui/widgets/UITools.h"

#include "Core/project/Shot.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace vxai;

TEST(SharedConstants, ValuesAreTheSharedOnes) {
    // Rates are compared as fractions, numerator and denominator apart, so 48/2 would fail
    // although it equals 24/1. 24000/1001 is the exact form of 23.976..., which a decimal could
    // not hold.
    const std::pair<int64_t, int64_t> rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {60, 1}};
    // This must stop the test when it fails, since the loop below indexes six entries.
    ASSERT_EQ(kTimeLineFrameRates.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kTimeLineFrameRates[i].num, rates[i].first) << i;
        EXPECT_EQ(kTimeLineFrameRates[i].den, rates[i].second) << i;
    }
    EXPECT_STREQ(kSmartMatchSettingsNames[0], "AiSelection");
    EXPECT_STREQ(kSmartMatchSettingsNames[10], "Last User Grade");
    // The position in this list is the enum's numeric value, so a new kind put in the middle of
    // the enum shifts the names after it and fails here.
    const char* kinds[] = {"Undefined", "Snapshot", "Auto White Balance", "Balance", "Style"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(MatchKindName(static_cast<eMatchKind>(k)), kinds[k]);
    EXPECT_EQ(styles::kPreviewSizes[0], std::make_pair(1920, 1080));
    EXPECT_EQ(styles::kPreviewSizes[1], std::make_pair(960, 540));
    EXPECT_EQ(styles::kPreviewSizes[2], std::make_pair(480, 270));
    // These are the Rec. 709 luma weights; they add up to 1, so white keeps a luma of 1.
    EXPECT_DOUBLE_EQ(styles::kLumaWeights.x, 0.2126);
    EXPECT_DOUBLE_EQ(styles::kLumaWeights.y, 0.7152);
    EXPECT_DOUBLE_EQ(styles::kLumaWeights.z, 0.0722);
    EXPECT_EQ(styles::kGrayColor, QColor(Qt::gray));
    EXPECT_EQ(styles::kWhiteColor, QColor(Qt::white));
    EXPECT_STREQ(kDefaultFontFamily, "Arial");
}

TEST(SharedConstants, EveryStyleSheetAppliesWithoutAParseWarning) {
    vxai::testing::UiApplication();
    // The counter is static because a message handler is a plain function pointer: the lambda
    // cannot capture a local variable.
    static int warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg && m.contains("style", Qt::CaseInsensitive)) ++warnings;
    });
    for (const char* sheet : styles::kAllSharedStyles) {
        QLabel label("x");
        label.setStyleSheet(sheet);
        // Polishing and grabbing make Qt parse and use the sheet without the label ever being
        // shown. Setting the sheet alone may leave part of that work for later, after the count is
        // read.
        label.ensurePolished();
        (void)label.grab();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
}
