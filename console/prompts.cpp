#include "prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include <utility>

#include "window_caption.h"

namespace wqx::console {

namespace {

PromptHooks& hooks() {
    static PromptHooks installed;
    return installed;
}

// "ISO Files (*.ISO)|*.ISO|All Files(*.*)|*.*||": pairs of a label and its
// patterns. The label already names the patterns, as the file dialog wants.
QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList names;
    // "Text (*.EXT)|*.EXT||" splits into label, pattern and two empty parts: i = 0 keeps the
    // label, i = 2 meets an empty label and skips it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names << parts[i];
    return names;
}

}  // namespace

void ShowMessageBox(QWidget* owner, const QString& text, std::optional<QString> caption) {
    // The hook sees the caption as given, before WindowTitle turns an empty one into a blank.
    MessageBoxCall call{owner, text, caption.value_or(QCoreApplication::applicationName())};
    if (hooks().message_box) {
        hooks().message_box(call);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, WindowTitle(call.caption), call.text, QMessageBox::Ok,
                    owner ? owner->window() : nullptr);
    box.exec();
}

bool AskYesNo(QWidget* owner, const QString& text) {
    if (hooks().question) return hooks().question({owner, text});
    QMessageBox box(QMessageBox::Question, WindowTitle(QCoreApplication::applicationName()), text,
                    QMessageBox::Yes | QMessageBox::No, owner ? owner->window() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int RunModal(QDialog& dialog) { return hooks().run_modal ? hooks().run_modal(dialog) : dialog.exec(); }

std::optional<QString> GetOpenFileName(const OpenFileRequest& request) {
    if (hooks().open_file) return hooks().open_file(request);
    QFileDialog dialog(request.owner ? request.owner->window() : nullptr);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtFilters(request.filter));
    if (!request.initial_name.isEmpty()) dialog.selectFile(request.initial_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

// Replaces the whole set, so a hook left empty here brings back the real prompt.
void SetPromptHooks(PromptHooks installed) { hooks() = std::move(installed); }

void ClearPromptHooks() { hooks() = PromptHooks{}; }

}  // namespace wqx::console
