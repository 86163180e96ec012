#pragma once
// The About dialog: the product logo, the application's name, its build
// number and its build date. The three texts are read from the shared version
// file (search path "SharedVersion", keys "AppName", "Build", "Date") each
// time the dialog is built; a missing or unreadable file, one that is not a
// JSON object, or a key that is missing or not a string leaves that label
// empty (with a warning in the log), and the dialog still opens.
//
//   AboutPopup about(mainWindow);
//   GetPrompter().runModal(about);
//
// Main thread only.

#include <QDialog>

#include <filesystem>
#include <memory>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vxai {

struct AboutPopupForm {
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* _logo = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* _title = nullptr;
    QLabel* _buildVersion = nullptr;
    QLabel* _buildDate = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class AboutPopup : public QDialog {
    Q_OBJECT
public:
    explicit AboutPopup(QWidget* parent);
    ~AboutPopup() override;

    // Reads the shared version file and fills the labels.
    void initialize();
    // The same from a given file (the labels are emptied first).
    void initializeFrom(const std::filesystem::path& file);

    const AboutPopupForm& form() const { return *ui; }

private:
    std::unique_ptr<AboutPopupForm> ui;
};

}  // namespace vxai
