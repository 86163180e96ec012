/*
 * Modal questions go to whichever prompter is in use: a replacement while a scope holds one,
 * otherwise a Qt one built on first use. Most of the Qt prompter's calls hand straight over to Qt
 * and block until the window closes. The two with logic of their own are the message box, which
 * builds buttons from a request and picks the one Escape answers, and the metadata editor, which
 * reads its result from the dialog after it has run. The pointer to the replacement has no lock
 * and owns nothing, so a replacement must outlive its scope.
 */
#include "ui/widgets/Prompter.h"

#include "ui/dialogs/EditX01MetaDataPopup.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

#include <algorithm>
#include <string_view>

namespace vxai {

namespace {
Prompter* g_prompter = nullptr;
}  // namespace

QString QtPrompter::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList QtPrompter::openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString QtPrompter::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString QtPrompter::existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QMessageBox::StandardButton QtPrompter::question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void QtPrompter::showMessageBox(const MessageBoxPars& pars) {
    // The icon number is cast unchanged, so the request must use the values of QMessageBox::Icon.
    // The box has no parent window and lives on the stack, so its buttons go with it when this
    // method returns.
    QMessageBox box(static_cast<QMessageBox::Icon>(pars.icon), QString::fromStdString(pars.title),
                    QString::fromStdString(pars.text), QMessageBox::NoButton, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (pars.buttonMode == 1 && pars.buttons) {
        box.setStandardButtons(QMessageBox::NoButton);
        for (const MessageBoxButton& button : *pars.buttons) {
            auto* push = new QPushButton(QString::fromStdString(button.label));
            box.addButton(push, QMessageBox::AcceptRole);
            // The lambda holds its own copy of the entry, and an entry without a callback only
            // closes the box. Callbacks run inside exec() below, before this method returns to its
            // caller.
            QObject::connect(push, &QPushButton::clicked, push, [button] {
                if (button.callback) button.callback();
            });
        }
        // Escape (and the window's close button) answer "Cancel", else "No",
        // else "Continue", the boxes' answers that change nothing; without an
        // escape button a box of several buttons ignores Escape. In a Yes/No
        // question Return answers No too (it is the default, in its place
        // after Yes): a key pressed by habit never deletes.
        const QList<QAbstractButton*> pushes = box.buttons();
        // The order of this list is the priority, not the order of the buttons: with Yes, No and
        // Cancel, Escape answers Cancel. Texts must match exactly, so a label such as "&No" is not
        // found.
        for (const char* answer : {"Cancel", "No", "Continue"}) {
            const auto found = std::find_if(pushes.begin(), pushes.end(),
                                            [answer](const QAbstractButton* b) { return b->text() == answer; });
            if (found == pushes.end()) continue;
            box.setEscapeButton(*found);
            // Return is moved only when No is the answer found. With Yes and No both keys answer
            // No; with Yes, No and Cancel the loop stops at Cancel and the default button is left
            // to Qt.
            if (auto* push = qobject_cast<QPushButton*>(*found); push && std::string_view(answer) == "No")
                box.setDefaultButton(push);
            break;
        }
    }
    box.exec();
}

int QtPrompter::runModal(QDialog& dialog) { return dialog.exec(); }

LookMetaDataEdit QtPrompter::editLookMetaData(QWidget* parent, const X01MetaData& metaData, const AppToUI* appToUi) {
    // The result of exec() is dropped, because what changed is read from the dialog's own flags
    // rather than from how it was closed.
    return EditLookMetaData(parent, metaData, appToUi, [](QDialog& dialog) { dialog.exec(); });
}

LookMetaDataEdit EditLookMetaData(QWidget* parent, const X01MetaData& metaData, const AppToUI* appToUi,
                                  const std::function<void(QDialog&)>& run) {
    std::unique_ptr<EditX01MetaDataPopup> dialog;
    try {
        dialog = std::make_unique<EditX01MetaDataPopup>(metaData, appToUi, parent);
    } catch (const std::runtime_error&) {
        // The caller gets its own record back with both flags false, just as if the user had
        // changed nothing. Exceptions not derived from std::runtime_error pass through.
        return LookMetaDataEdit{false, false, metaData, std::nullopt};  // the look's file cannot be read
    }
    // Everything below reads the dialog, so `run` must return only when editing is over and must
    // not delete the dialog, which the unique_ptr owns.
    run(*dialog);
    LookMetaDataEdit edit;
    edit.metaDataModified = dialog->metaDataModified();
    edit.albumCoverModified = dialog->albumCoverModified();
    edit.metaData = dialog->getEditedMetaData();
    // The cover is fetched only when it changed, so an empty optional means "keep the present
    // cover".
    if (edit.albumCoverModified) edit.albumCover = dialog->getCurrentAlbumCover();
    return edit;
}

Prompter& GetPrompter() {
    static QtPrompter qt;
    return g_prompter ? *g_prompter : qt;
}

ScopedPrompter::ScopedPrompter(Prompter& prompter) : _previous(g_prompter) { g_prompter = &prompter; }
ScopedPrompter::~ScopedPrompter() { g_prompter = _previous; }

}  // namespace vxai
