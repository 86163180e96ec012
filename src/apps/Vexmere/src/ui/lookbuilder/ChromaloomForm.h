/*
 * Gives the panel direct, typed access to its child widgets, so it needs no lookup by name. The
 * pointers are null until setupUi has run; after that they refer to widgets owned by the panel
 * through Qt's parent chain, and they dangle once the panel's children are destroyed.
 * retranslateUi works on the same pointers and can be repeated at any time after setupUi. The form
 * holds no look parameters and connects no signals; both are left to its user.
 */
#pragma once
// The form of the look-building panel: every child widget of vxai::Chromaloom
// under its object name, with the layout, sizes, styles, ranges and texts.
// setupUi builds the tree on the panel; retranslateUi (re)applies the texts
// in the context "Chromaloom".

#include <QString>

// Declarations are enough because the form only stores pointers. Code that calls a method on a
// member has to include the header of that widget's class itself.
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vxai {
class ChromaloomBlendWidget;
class ChromaloomCentralWidget;
class ChromaloomImageLabel;
class ChromaloomLeftWidget;
class ChromaloomRightWidget;
class ChromaloomSlider;
class DoubleSpinBox;
class GaugeControl;
class ShowlookIntensitySlider;
class ToolButton;
}  // namespace vxai

namespace Ui {

// Shares its name with vxai::Chromaloom, the panel, and is told apart by the namespace. A member's
// name is also the object name of its widget, so a rename here reaches name lookups as well. The
// class deletes nothing, and a copy would point to the same widgets.
class Chromaloom {
public:
    // Areas.
    vxai::ChromaloomLeftWidget* _leftContainerWidget = nullptr;
    // Has two pages: index 0 holds the controls and is shown first, index 1 is empty. The middle
    // and right stacks are built the same way; the tool bar and the show-look area lie outside the
    // stacks and stay visible whichever page is shown.
    QStackedWidget* _leftStackedWidget = nullptr;
    QWidget* _middleContainer = nullptr;
    QWidget* _chromaloomToolBar = nullptr;
    vxai::ChromaloomCentralWidget* _middleWidget = nullptr;
    QStackedWidget* _middleStackedWidget = nullptr;
    vxai::ChromaloomRightWidget* _rightContainerWidget = nullptr;
    QStackedWidget* _rightStackedWidget = nullptr;
    QWidget* _showlookContainer = nullptr;
    vxai::ChromaloomBlendWidget* _showLookWidget = nullptr;

    // Tool bar.
    vxai::ToolButton* _importX01ToolButton = nullptr;
    vxai::ToolButton* _publishX01ToolButton = nullptr;
    vxai::ToolButton* _resetToolButton = nullptr;
    vxai::ToolButton* _bypassToolButton = nullptr;

    // Negative.
    QLabel* _negativeLabel = nullptr;
    // A mix from 0 to 1, as in the other three stages, whereas the matching slider counts from 0
    // to 99.
    vxai::DoubleSpinBox* _negativeDoubleSpinBox = nullptr;
    vxai::ToolButton* _resetNegativeToolButton = nullptr;
    vxai::ToolButton* _negativeToggleToolButton = nullptr;
    vxai::ToolButton* _negativePrevToolButton = nullptr;
    vxai::ChromaloomImageLabel* _negativeImagePlaceHolder = nullptr;
    vxai::ToolButton* _negativeNextToolButton = nullptr;
    vxai::ChromaloomSlider* _negativeSlider = nullptr;
    // Print.
    QLabel* _printLabel = nullptr;
    vxai::DoubleSpinBox* _printDoubleSpinBox = nullptr;
    vxai::ToolButton* _resetPrintToolButton = nullptr;
    vxai::ToolButton* _printToggleToolButton = nullptr;
    vxai::ToolButton* _printPrevToolButton = nullptr;
    vxai::ChromaloomImageLabel* _printImagePlaceHolder = nullptr;
    vxai::ToolButton* _printNextToolButton = nullptr;
    vxai::ChromaloomSlider* _printSlider = nullptr;
    // Contrast.
    QLabel* _contrastLabel = nullptr;
    vxai::DoubleSpinBox* _contrastDoubleSpinBox = nullptr;
    vxai::ToolButton* _contrastResetToolButton = nullptr;
    vxai::ToolButton* _contrastToggleToolButton = nullptr;
    vxai::ToolButton* _contrastPrevToolButton = nullptr;
    vxai::ChromaloomImageLabel* _contrastImagePlaceHolder = nullptr;
    vxai::ToolButton* _contrastNextToolButton = nullptr;
    vxai::ChromaloomSlider* _contrastSlider = nullptr;
    // Post-process.
    QLabel* _postLabel = nullptr;
    vxai::DoubleSpinBox* _postDoubleSpinBox = nullptr;
    vxai::ToolButton* _postResetButton = nullptr;
    vxai::ToolButton* _postToggleToolButton = nullptr;
    vxai::ToolButton* _postPrevToolButton = nullptr;
    vxai::ChromaloomImageLabel* _postProcessImagePlaceHolder = nullptr;
    vxai::ToolButton* _postNextToolButton = nullptr;
    vxai::ChromaloomSlider* _postSlider = nullptr;
    // Knobs.
    QLabel* _crunchLabel = nullptr;
    vxai::ToolButton* _crunchResetToolButton = nullptr;
    vxai::ToolButton* _crunchToggleToolButton = nullptr;
    vxai::GaugeControl* _crunchGaugeControl = nullptr;
    QLabel* _saturationLabel = nullptr;
    vxai::ToolButton* _saturationResetToolButton = nullptr;
    vxai::ToolButton* _saturationToggleToolButton = nullptr;
    vxai::GaugeControl* _saturationGaugeControl = nullptr;
    // The suffix is part of the object name too, so it has to stay the same in both places.
    QLabel* _temperatureLabel_2 = nullptr;
    vxai::ToolButton* _temperatureResetToolButton = nullptr;
    vxai::ToolButton* _temperatureToggleToolButton = nullptr;
    vxai::GaugeControl* _temperatureGaugeControl = nullptr;
    // A coloured strip without text or value.
    QLabel* _temperatureDisplayLabel = nullptr;
    // Subtractive.
    QLabel* _subtractiveLabel = nullptr;
    vxai::ToolButton* _subtractiveResetToolButton = nullptr;
    vxai::ToolButton* _subtractiveToggleToolButton = nullptr;
    // Starts with a background image from the resources, set through its style sheet.
    QLabel* _dynamicPreviewLabel = nullptr;
    QLabel* _cyanThumbImage = nullptr;
    QLabel* _cyanLabel = nullptr;
    vxai::DoubleSpinBox* _cyanDoubleSpinBox = nullptr;
    vxai::ChromaloomSlider* _cyanSlider = nullptr;
    QLabel* _magentaThumbImage = nullptr;
    QLabel* _magentaLabel = nullptr;
    vxai::DoubleSpinBox* _magentaDoubleSpinBox = nullptr;
    vxai::ChromaloomSlider* _magentaSlider = nullptr;
    QLabel* _yellowThumbImage = nullptr;
    QLabel* _yellowLabel = nullptr;
    vxai::DoubleSpinBox* _yellowDoubleSpinBox = nullptr;
    vxai::ChromaloomSlider* _yellowSlider = nullptr;
    QLabel* _pushPullThumbImage = nullptr;
    QLabel* _pushPullLabel = nullptr;
    // Ranges from 0.01 to 3.0, unlike the three colours above it, which go from 0.5 to 1.5; all
    // four sliders count from 0 to 100.
    vxai::DoubleSpinBox* _pushPullDoubleSpinBox = nullptr;
    vxai::ChromaloomSlider* _pushPullSlider = nullptr;
    // Show look.
    QLabel* _showLookTopLabel = nullptr;
    // Runs from 0 to 100 and starts at 50.
    vxai::DoubleSpinBox* _showLookSpinBox = nullptr;
    vxai::ShowlookIntensitySlider* _showLookSlider = nullptr;
    vxai::ToolButton* _showLookLockToolButton = nullptr;
    // Starts disabled; its icon has a separate picture for that state.
    vxai::ToolButton* _showLookLUTToolButton = nullptr;
    vxai::ToolButton* _showLookResetToolButton = nullptr;

    // Call once, before any member is used. It ends by calling retranslateUi, so no separate call
    // is needed for the first texts.
    void setupUi(QWidget* chromaloom);
    // Sets the texts in the current language. It also empties the picture and chip labels, so
    // pictures held there as QLabel pixmaps are lost on a repeated call.
    void retranslateUi(QWidget* chromaloom);
};

}  // namespace Ui
