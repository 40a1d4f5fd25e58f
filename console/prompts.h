// Everything the console asks of the operator goes through these functions: message
// boxes, modal dialogs and the file-open dialog. Tests install hooks in their place.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace wqx::console {

struct MessageBoxCall {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
};

// A message box with only an OK button. Without a caption of its own it carries the
// application's name; an empty caption is a caption of zero length.
void ShowMessageBox(QWidget* owner, const QString& text, std::optional<QString> caption = std::nullopt);

struct QuestionCall {
    QWidget* owner = nullptr;
    QString text;
};

// A question with Yes and No under the application's name; true for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

// Runs `dialog` modally and returns its result.
int RunModal(QDialog& dialog);

struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString filter;        // "Text (*.EXT)|*.EXT|...||", as the page gives it
    QString initial_name;  // empty: none
};

// The chosen file's full path; nothing when the operator cancels.
std::optional<QString> GetOpenFileName(const OpenFileRequest& request);

struct PromptHooks {
    std::function<void(const MessageBoxCall&)> message_box;
    std::function<int(QDialog&)> run_modal;
    std::function<std::optional<QString>(const OpenFileRequest&)> open_file;
    std::function<bool(const QuestionCall&)> question;
};

// Replaces the real prompts by the hooks that are set; ClearPromptHooks restores them.
void SetPromptHooks(PromptHooks hooks);
void ClearPromptHooks();

}  // namespace wqx::console
