/*
 * Opens the input, question and error dialogs of the list commands without waiting; an input or
 * question answer runs its callback only on OK, and only through `while_unchanged`, so a document
 * that changed meanwhile drops it.
 */
#include "ui/main/list_questions.h"

#include "ui/dialogs.h"
#include "ui/resources.h"

namespace brenvik::ui {

void ListQuestions::ask_text(const std::string& text, std::function<void(const std::string&)> entered) {
    show_dialog_async(DialogType::INPUT, &context_.window, {.text = text},
                      while_unchanged([entered = std::move(entered)](const DialogResult& answer) {
                          // OK without a text does nothing.
                          if (answer.response == Gtk::RESPONSE_OK && answer.text) {
                              entered(*answer.text);
                          }
                      }));
}

void ListQuestions::confirm(const std::string& text, std::function<void()> confirmed) {
    show_dialog_async(DialogType::QUESTION, &context_.window, {.text = text},
                      while_unchanged([confirmed = std::move(confirmed)](const DialogResult& answer) {
                          if (answer.response == Gtk::RESPONSE_OK) {
                              confirmed();
                          }
                      }));
}

void ListQuestions::error_dialog(const std::string& message) const {
    // The message is first looked up with `get_message`, so callers pass the message key.
    show_message_async(DialogType::ERROR, &context_.window, get_message(message));
}

}  // namespace brenvik::ui
