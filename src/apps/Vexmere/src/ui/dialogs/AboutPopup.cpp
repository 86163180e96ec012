/*
 * Builds a fixed-size modal dialog in code and fills its labels from a small JSON file. The
 * constructor first lays out the widgets through the form's setupUi, then initialize resolves the
 * file's path and hands it to initializeFrom, which does the reading. The dialog owns the widgets
 * as their Qt parent; the form holds plain pointers to them, so they are valid only while the
 * dialog lives.
 */
#include "ui/dialogs/AboutPopup.h"

#include "ui/widgets/SearchPaths.h"

#include "Util/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <optional>

namespace vxai {

namespace {

constexpr const char* kLogoStyle = "QWidget#_logo { border-image: url(:/assets/Png/logo.png); }";
// The file is a few lines: anything much larger is not it.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

// Looking up an absent key gives an undefined value, which is not a string, so one test covers
// both a missing key and a wrong type. A number such as 42 is refused too, not converted.
std::optional<QString> StringMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        Log()->warn("shared_version file has no string \"{}\"", key);
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

void AboutPopupForm::setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName("AboutPopup");
    dialog->resize(500, 260);
    dialog->setMinimumSize(500, 260);
    dialog->setMaximumSize(500, 260);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setStyleSheet("QDialog { background-color: rgb(19, 19, 19); } QWidget { color: rgb(192, 192, 192); }");
    dialog->setModal(true);
    horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName("horizontalLayout");
    // The margins leave 260 - 2 * 60 = 140 px of height, enough for the 120 px logo. Across, 500 -
    // 2 * 10 = 480 px hold the logo (120), the fixed gap (30) and the text (240); the expanding
    // spacers at both ends share what is left, which keeps the group centred.
    horizontalLayout->setContentsMargins(10, 60, 10, 60);
    horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    _logo = new QWidget(dialog);
    _logo->setObjectName("_logo");
    _logo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _logo->setMinimumSize(120, 120);
    // The style selects by object name, so it applies only because the widget was named _logo
    // above.
    _logo->setStyleSheet(kLogoStyle);
    horizontalLayout->addWidget(_logo);
    horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    _content = new QWidget(dialog);
    _content->setObjectName("_content");
    _content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _content->setMinimumSize(240, 0);
    _content->setMaximumSize(240, 121);
    verticalLayout_2 = new QVBoxLayout(_content);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setContentsMargins(0, 0, 0, 10);
    _title = new QLabel(_content);
    _title->setObjectName("_title");
    QFont titleFont = _title->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    verticalLayout_2->addWidget(_title);
    verticalLayout_2->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    _buildVersion = new QLabel(_content);
    _buildVersion->setObjectName("_buildVersion");
    verticalLayout_2->addWidget(_buildVersion);
    _buildDate = new QLabel(_content);
    _buildDate->setObjectName("_buildDate");
    verticalLayout_2->addWidget(_buildDate);
    horizontalLayout->addWidget(_content);
    horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    retranslateUi(dialog);
}

void AboutPopupForm::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("AboutPopup", "About Vexmere Ai"));
}

AboutPopup::AboutPopup(QWidget* parent) : QDialog(parent), ui(std::make_unique<AboutPopupForm>()) {
    ui->setupUi(this);
    initialize();
}

AboutPopup::~AboutPopup() = default;

void AboutPopup::initialize() {
    const QDir found = GetSearchPath("SharedVersion");
    initializeFrom(std::filesystem::path(found.path().toStdString()));
}

void AboutPopup::initializeFrom(const std::filesystem::path& file) {
    // Emptied first so that a return below cannot leave texts from an earlier file.
    ui->_title->clear();
    ui->_buildVersion->clear();
    ui->_buildDate->clear();
    QFile in(QString::fromStdString(file.string()));
    // A file of exactly 65536 bytes still passes and the read below takes it whole; one byte more
    // is refused before its content is read.
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxVersionFileBytes) {
        Log()->warn("Failed to open shared_version file {}", file.string());
        return;
    }
    const QByteArray text = in.read(kMaxVersionFileBytes);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Log()->warn("shared_version file {} is not a JSON object", file.string());
        return;
    }
    const QJsonObject object = document.object();
    ui->_title->setText(StringMember(object, "AppName").value_or(QString()));
    ui->_logo->setStyleSheet(kLogoStyle);
    // Without a value the label stays empty rather than showing a bare prefix; a Build of "12"
    // shows as "Build: 12".
    if (const auto build = StringMember(object, "Build")) ui->_buildVersion->setText(QString("Build: %1").arg(*build));
    if (const auto date = StringMember(object, "Date")) ui->_buildDate->setText(QString("Date: %1").arg(*date));
}

}  // namespace vxai
