#pragma once
// The strip of five text fields along the bottom of the main window, packed
// to the left with raised separators between them (widths 200, 400, 400, 300
// and 300 pixels; a longer text is clipped). The application writes a field
// through the facade's statusBarFieldFn, which initialize binds to
// updateField; field 1 shows the default input transform. Main thread only.

#include "app-context/context/UIValues.h"

#include "Util/Observer.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace vxai {

class AppToUI;

class Statusbar : public QWidget {
public:
    static constexpr std::array<int, 5> kFieldWidths{200, 400, 400, 300, 300};

    explicit Statusbar(QWidget* parent = nullptr);
    ~Statusbar() override;

    // Binds statusBarFieldFn (once: the channel takes a single binding).
    void initialize(const AppToUI* appToUi);
    // A field outside 0..4 is logged ("Statusbar,  index out of bounds!") and ignored.
    void updateField(StatusbarField field, const std::string& text);

    const std::vector<QLabel*>& labels() const { return _labels; }

private:
    std::unique_ptr<Subscription> _subscription;
    const AppToUI* _appToUI = nullptr;
    std::vector<QLabel*> _labels;
    QHBoxLayout* _layout = nullptr;
};

}  // namespace vxai
