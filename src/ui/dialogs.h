#pragma once

#include <gtkmm/dialog.h>
#include <gtkmm/filechooser.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/main_loop.h"
#include "ui/enums.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

struct DialogRequest {
    DialogType type = DialogType::INFO;
    // As shown: translated, and for message dialogs the markup (outside text escaped).
    std::string text;
    std::string title;
    // The labels of a question's own buttons, in order (untranslated); empty for the standard ones.
    std::vector<std::string> choices;
};

struct DialogResult {
    int response = Gtk::RESPONSE_CANCEL;
    // The entered text (input) or the chosen path (chooser) when the response is OK/ACCEPT.
    std::optional<std::string> text;
};

// While a script is set, dialogs are not shown: each request goes to the script, whose result is
// returned as if the user had answered. Tests drive every dialog through it.
using DialogScript = std::function<DialogResult(const DialogRequest&)>;
void set_dialog_script(DialogScript script);

struct DialogOptions {
    std::string text;
    // The text is markup built by the caller, with every outside piece already escaped.
    bool is_markup = false;
    const Settings* settings = nullptr;  // the chooser starts in the profile's data folder
    Gtk::FileChooserAction action = Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER;
    Glib::RefPtr<Gtk::FileFilter> file_filter;
    Gtk::ButtonsType buttons = Gtk::BUTTONS_OK_CANCEL;
    // A question's own buttons (label, response) in place of `buttons`; the last is the default.
    std::vector<std::pair<std::string, int>> choices;
    std::string title;
    bool create_folders = false;
};

// Shows a common dialog and returns its answer, in a main loop of its own: only before the
// window runs (a message at start-up). Everything after start-up uses the asynchronous forms.
//   INFO, ERROR: a message with an OK button.
//   QUESTION: OK and Cancel (or the given buttons); the text defaults to "Are you sure?".
//   INPUT: a text entry starting with the text; the entered text on OK.
//   CHOOSER: a native file or folder chooser; the absolute path on accept, a folder with a
//            trailing separator.
//   ABOUT: the about dialog.
DialogResult show_dialog(DialogType type, Gtk::Window* parent, const DialogOptions& options = {});

// The question and the message for windows of their own, which never nest a main loop: the
// dialog is modal to `parent` but shown without waiting, and its answer reaches the callback
// from the main loop (true for OK). Under a dialog script the script answers at once and the
// callback runs at idle. An empty text asks "Are you sure?".
void ask_async(Gtk::Window* parent, const std::string& text, std::function<void(bool)> answered);
void show_message_async(DialogType type, Gtk::Window* parent, const std::string& text,
                        std::function<void()> closed = nullptr);
// Any common dialog but WAIT in the same way: the answer reaches `answered` from the
// main loop, as show_dialog would have returned it.
void show_dialog_async(DialogType type, Gtk::Window* parent, const DialogOptions& options,
                       std::function<void(const DialogResult&)> answered);

// What the user wants done with edits that a command would otherwise lose.
enum class UnsavedAnswer { SAVE, DISCARD, CANCEL };
inline constexpr const char* UNSAVED_QUESTION = "There are unsaved changes.\n\n\t Save them now?";

// The question before unsaved edits could be lost, with the buttons Save, Discard and Cancel;
// Escape and closing the question mean Cancel, so that no edit is lost by a slip. Answers
// through `answered` from the main loop, as ask_async does. An empty text asks
// UNSAVED_QUESTION. Under a dialog script, RESPONSE_YES is Save and RESPONSE_NO Discard.
void ask_about_unsaved(Gtk::Window* parent, const std::string& text,
                       std::function<void(UnsavedAnswer)> answered);

// The dialog shown during long list work. `show` runs on the main loop; the other updates are
// scheduled there, so workers may call them.
class WaitDialog {
public:
    explicit WaitDialog(Gtk::Window& parent, const std::string& text = {});
    ~WaitDialog();

    void show(const std::string& text = {});
    void set_text(const std::string& text);
    void hide();
    void destroy();

    Gtk::Dialog& dialog() { return *dialog_; }

private:
    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::Dialog* dialog_ = nullptr;
    Gtk::Label* label_ = nullptr;
    std::string default_text_;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
