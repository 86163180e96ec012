#pragma once
// One row of the versions list: a stored version of the active shot as a
// graded preview with three lines of text (number and kind, the show-look
// line, the AI-reference line) and a rounded outline that marks the shot's
// active version. Marking a row asks the application to activate its version.

#include "CPUImage/CPUImage.h"
#include "Core/project/Shot.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>

namespace vxai {

// The picture of a row: covers its frame (aspect kept, cut at the right or
// bottom) inside a rounded outline.
class VersionImageLabel : public QLabel {
public:
    VersionImageLabel(const CPUImage& image, QWidget* parent);
    const QImage& image() const { return _image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _image;
};

class VersionItem : public QWidget {
    Q_OBJECT
public:
    struct Descriptor {
        bool selected = false;
        int index = 0;
        std::string aiReferenceText;
        std::string assetName;
        const CPUImage* image = nullptr;  // never null; owned by the panel's preview cache
        std::string shotUuid;
        ShotVersion version;
    };

    struct Form {
        QWidget* _leftWidget = nullptr;
        QWidget* _centerImageWidget = nullptr;
        QWidget* _rightWidget = nullptr;
        QLabel* _versionInfoLabel = nullptr;
        QLabel* _showLutTitleLabel = nullptr;
        QLabel* _showLutInfoLabel = nullptr;
        QLabel* _aiRefTitleLabel = nullptr;
        QLabel* _aiRefInfoLabel = nullptr;
    };

    static constexpr int kHeight = 168;

    VersionItem(const Descriptor& descriptor, QWidget* parent);
    ~VersionItem() override;

    const Descriptor& getDescriptor() const { return _descriptor; }
    // Stores the mark; becoming marked posts ActivateShotVersion for the version.
    void setSelected(bool selected);
    const Form& form() const { return *_ui; }
    VersionImageLabel* imageLabel() const { return _imageLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Descriptor _descriptor;
    std::unique_ptr<Form> _ui;
    VersionImageLabel* _imageLabel = nullptr;
};

}  // namespace vxai
