/*
 * Builds the plain progress and About windows and runs the project settings editor. The progress
 * window only displays what its update methods are given; its Cancel button reports back through
 * an asynchronous message to the application target. Editors come from two replaceable factories,
 * each kept in one static object that its setter and getter share. An edit works on a copy of the
 * settings, and a message carries the result away, so nothing here writes to the preferences.
 */
#include "ui/DialogSeams.h"

#include "app-context/events/ProjectEvents.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/prefs/Preferences.h"
#include "ui/ProjectSettingsDialog.h"
#include "ui/Prompter.h"

#include "Core/ConcurrencyServices.h"
#include "Util/Log.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vxai {

namespace {
// The factory is built empty on the first call, so it can be installed at any point, even during
// static initialisation. Setter and getter must both go through this function to see the same
// object.
ProjectSettingsDialogFactory& ProjectSettingsFactory() {
    static ProjectSettingsDialogFactory factory;
    return factory;
}
StyleDialogFactory& StyleFactory() {
    static StyleDialogFactory factory;
    return factory;
}
}  // namespace

PlainProgressDialog::PlainProgressDialog(const msg::SpawnLongRunningProcess& spawn, QWidget* parent)
    : QDialog(parent), _processId(spawn.processId) {
    setObjectName("PlainProgressDialog");
    setWindowTitle(QString::fromStdString(spawn.title));
    setModal(true);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    _label = new QLabel(QString::fromStdString(spawn.text), this);
    _label->setObjectName("progressLabel");
    _bar = new QProgressBar(this);
    _bar->setObjectName("progressBar");
    // A range of 0 to 0 makes Qt draw a moving busy bar without a percentage; the spawn's own
    // maximum is then ignored.
    if (spawn.indeterminate)
        _bar->setRange(0, 0);
    else
        _bar->setRange(spawn.minimum, spawn.maximum);
    // A new QProgressBar holds -1 until a value is set, so this makes progress() start at the
    // minimum.
    _bar->setValue(spawn.minimum);
    _cancel = new QPushButton(tr("Cancel"), this);
    _cancel->setObjectName("cancelButton");
    _cancel->setVisible(spawn.cancellable);
    layout->addWidget(_label);
    layout->addWidget(_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancel);
    layout->addLayout(buttons);
    const LongRunningProcessId id = _processId;
    // The id is captured by value, and the connection ends with the dialog. Only a click on this
    // button posts the cancellation; closing the window in another way sends nothing.
    connect(_cancel, &QPushButton::clicked, this, [this, id] {
        msg::UpdateLongRunningProcess cancel;
        cancel.kind = msg::UpdateLongRunningProcess::eCancel;
        cancel.processId = id;
        SendToAppAsync(Message{Target_App, cancel}, 0);
        close();
    });
}

// QProgressBar ignores a value outside its range: with 0 to 100, a 120 leaves the bar where it
// was.
void PlainProgressDialog::updateProgress(int percent) { _bar->setValue(percent); }
void PlainProgressDialog::updateProgressLabel(const QString& text) { _label->setText(text); }
void PlainProgressDialog::updateTitle(const QString& title) { setWindowTitle(title); }
QString PlainProgressDialog::labelText() const { return _label->text(); }
int PlainProgressDialog::progress() const { return _bar->value(); }

PlainAboutBox::PlainAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("PlainAboutBox");
    setWindowTitle(tr("About Vexmere AI"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel("Vexmere Ai", this);
    name->setObjectName("aboutName");
    QFont big = name->font();
    big.setPixelSize(20);
    big.setBold(true);
    name->setFont(big);
    const QString version = QCoreApplication::applicationVersion();
    auto* text = new QLabel(version.isEmpty() ? tr("Colour grading assistant")
                                              : tr("Colour grading assistant, version %1").arg(version),
                            this);
    auto* ok = new QPushButton(tr("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// The exchange hands the old factory to the caller, who can install it again later to restore the
// earlier state.
ProjectSettingsDialogFactory SetProjectSettingsDialogFactory(ProjectSettingsDialogFactory factory) {
    return std::exchange(ProjectSettingsFactory(), std::move(factory));
}
StyleDialogFactory SetStyleDialogFactory(StyleDialogFactory factory) {
    return std::exchange(StyleFactory(), std::move(factory));
}
const ProjectSettingsDialogFactory& GetProjectSettingsDialogFactory() { return ProjectSettingsFactory(); }
const StyleDialogFactory& GetStyleDialogFactory() { return StyleFactory(); }

void EditProjectSettings(const AppToUI& facade, QWidget* parent, std::optional<int> page) {
    const ProjectSettingsDialogFactory& factory = GetProjectSettingsDialogFactory();
    const Preferences& preferences = facade.getPreferences();
    // A copy rather than a reference: it is the baseline for the comparison below, which must stay
    // fixed even if the preferences change while the dialog runs its event loop.
    const ProjectSettings copy = preferences.settings;
    const std::pair<long, long> times{static_cast<long>(preferences.lastSyncReferences),
                                      static_cast<long>(preferences.lastSyncShowlooks)};
    std::unique_ptr<SettingsEditor<ProjectSettings>> dialog;
    // An installed factory gets the page as a plain number, while the built-in dialog gets it cast
    // to its enum without a range check, so both must number their pages alike.
    if (factory)
        dialog = factory(&facade, copy, times, parent, page);
    else
        dialog = std::make_unique<ProjectSettingsDialog>(
            &facade, copy, times, parent,
            page ? std::optional<ProjectSettingsPage>(static_cast<ProjectSettingsPage>(*page)) : std::nullopt);
    // A factory may return null to open nothing; the settings then stay as they are and no message
    // goes out.
    if (!dialog) return;
    GetPrompter().runModal(*dialog);  // the result does not matter: only a change does
    // Read while the dialog still exists; the result is an independent value, so the dialog can be
    // destroyed before the message is posted.
    ProjectSettings edited = dialog->settings();
    dialog.reset();
    if (edited == copy) return;
    SendToAppAsync(Message{Target_App, uievent::ProjectSettingsChanged{std::move(edited)}}, 0);
}

}  // namespace vxai
