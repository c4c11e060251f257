/*
 * Shows the program's common dialogs (messages, questions, text input, native file choosers, the
 * about box and the wait dialog), either blocking in a nested main loop through show_dialog or
 * modal without waiting, with the answer passed to a callback. Every public entry first checks the
 * process-wide dialog script. When one is set, scripted_request builds the request and the script
 * answers it instead of any window, and the asynchronous forms still defer their callbacks to idle
 * so callers see the same order of events. Dialogs made by the builder are deleted here once they
 * are hidden; in the asynchronous forms this happens from idle, after the response signal that hid
 * them has finished.
 */
#include "ui/dialogs.h"

#include <glibmm/markup.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>

#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "settings/settings.h"
#include "ui/builder.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// A function-local static, so the script exists on first use whatever the order of static
// initialisation. set_dialog_script replaces it, and an empty function means no script, because
// every caller tests it with operator bool.
DialogScript& script() {
    static DialogScript current;
    return current;
}

std::string dialogs_file() {
    return resources_path() + "dialogs.glade";
}

// Shared set-up for message dialogs: a minimum width of 250 pixels with free height (-1),
// destroyed together with its parent, and kept out of the task bar and pager. With a null parent
// the dialog is simply not made transient.
void set_up_message(Gtk::MessageDialog& dialog, Gtk::Window* parent) {
    dialog.set_size_request(250, -1);
    dialog.property_destroy_with_parent() = true;
    dialog.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    dialog.set_skip_taskbar_hint(true);
    dialog.set_skip_pager_hint(true);
    if (parent) {
        dialog.set_transient_for(*parent);
    }
}

// Blocking form: the dialog lives on the stack, and run() spins a nested main loop until a
// response arrives. The two true arguments make the text markup and the dialog modal.
int run_message(Gtk::MessageType type, Gtk::ButtonsType buttons, Gtk::Window* parent,
                const std::string& markup) {
    Gtk::MessageDialog dialog(markup, true, type, buttons, true);
    set_up_message(dialog, parent);
    return dialog.run();
}

// Shows a modal message dialog and returns at once; `responded` gets the response from the
// main loop, and the dialog goes after its signal has run. `choices` replace the standard
// buttons when given.
void present_message(Gtk::MessageType type, Gtk::ButtonsType buttons, Gtk::Window* parent,
                     const std::string& markup, std::function<void(int)> responded,
                     const std::vector<std::pair<std::string, int>>& choices = {}) {
    // Allocated on the heap because this function returns before the user answers; the response
    // handler is what deletes it. With choices, BUTTONS_NONE leaves only the buttons added below.
    auto* dialog =
        new Gtk::MessageDialog(markup, true, type, choices.empty() ? buttons : Gtk::BUTTONS_NONE, true);
    set_up_message(*dialog, parent);
    for (const auto& [label, response] : choices) {
        dialog->add_button(get_message(label), response);
    }
    if (!choices.empty()) {
        // The last pair becomes the default response. For ask_about_unsaved's list of Cancel,
        // Discard and Save, Enter therefore answers RESPONSE_YES.
        dialog->set_default_response(choices.back().second);
    }
    dialog->signal_response().connect([dialog, responded = std::move(responded)](int response) {
        // Deletion waits for idle because the dialog is still emitting this very signal, so
        // deleting it here would destroy the object in the middle of the emission.
        dialog->hide();
        run_idle([dialog] { delete dialog; });
        if (responded) {
            responded(response);
        }
    });
    dialog->show();
}

// Translates the text, or the fallback when the text is empty, and escapes it unless the caller
// marked it as markup already. For example, an empty question text becomes the translated "Are you
// sure?", and "a < b" becomes "a &lt; b".
std::string as_markup(const DialogOptions& options, const std::string& fallback = {}) {
    const std::string text = get_message(options.text.empty() ? fallback : options.text);
    return options.is_markup ? text : Glib::Markup::escape_text(text).raw();
}

// Builds a new input dialog from the glade file with the given title, returns the entry through
// entry_out and prefills it with options.text. The returned top-level dialog belongs to the
// caller, who must delete it.
Gtk::Dialog& build_input(Gtk::Window* parent, const DialogOptions& options, Gtk::Entry*& entry_out) {
    auto builder = get_builder(dialogs_file(), {},
                               {.use_template = true, .title = options.title, .objects = {"input_dialog"}});
    auto& dialog = get_widget<Gtk::Dialog>(builder, "input_dialog");
    entry_out = &get_widget<Gtk::Entry>(builder, "input_entry");
    if (parent) {
        dialog.set_transient_for(*parent);
    }
    entry_out->set_text(options.text);
    return dialog;
}

DialogResult run_input(Gtk::Window* parent, const DialogOptions& options) {
    Gtk::Entry* entry_ptr = nullptr;
    auto& dialog = build_input(parent, options, entry_ptr);
    auto& entry = *entry_ptr;
    DialogResult result;
    // Only RESPONSE_OK fills text. Any other response, including closing the window, keeps the
    // response as given and leaves text empty.
    result.response = dialog.run();
    if (result.response == Gtk::RESPONSE_OK) {
        result.text = entry.get_text();
    }
    dialog.hide();
    delete &dialog;  // a top-level window from the builder belongs to us
    return result;
}

// Configures a modal native chooser, whose action defaults to folder selection. When settings are
// given it starts in the profile's data folder; an Error from profile_data_path is swallowed, so
// the chooser still opens, just without that starting folder.
Glib::RefPtr<Gtk::FileChooserNative> build_chooser(Gtk::Window* parent, const DialogOptions& options) {
    auto chooser = Gtk::FileChooserNative::create(get_message(options.title), options.action);
    if (parent) {
        chooser->set_transient_for(*parent);
    }
    chooser->set_modal(true);
    chooser->set_create_folders(options.create_folders);
    if (options.file_filter) {
        chooser->add_filter(options.file_filter);
    }
    if (options.settings) {
        try {
            chooser->set_current_folder(options.settings->profile_data_path());
        } catch (const Error&) {
        }
    }
    return chooser;
}

// Turns an accepted choice into an absolute path, falling back to the current folder when
// get_filename is empty. Error codes keep filesystem failures from throwing. A directory is passed
// through as_folder, which the header describes as giving it a trailing separator.
DialogResult chooser_result(const Glib::RefPtr<Gtk::FileChooserNative>& chooser, int response) {
    DialogResult result;
    result.response = response;
    if (result.response == Gtk::RESPONSE_ACCEPT) {
        std::string path = chooser->get_filename();
        if (path.empty()) {
            path = chooser->get_current_folder();
        }
        std::error_code ec;
        path = std::filesystem::absolute(path, ec).string();
        result.text = std::filesystem::is_directory(path, ec) ? as_folder(path) : path;
    }
    return result;
}

// The chooser's own run() blocks until the user answers; the result is read from the chooser
// before it is hidden.
DialogResult run_chooser(Gtk::Window* parent, const DialogOptions& options) {
    auto chooser = build_chooser(parent, options);
    const int response = chooser->run();
    auto result = chooser_result(chooser, response);
    chooser->hide();
    return result;
}

// Same ownership rule as build_input: the caller deletes the returned about dialog.
Gtk::AboutDialog& build_about(Gtk::Window* parent) {
    auto builder = get_builder(dialogs_file(), {}, {.use_template = true, .objects = {"about_dialog"}});
    auto& dialog = get_widget<Gtk::AboutDialog>(builder, "about_dialog");
    if (parent) {
        dialog.set_transient_for(*parent);
    }
    return dialog;
}

DialogResult run_about(Gtk::Window* parent) {
    auto& dialog = build_about(parent);
    DialogResult result;
    result.response = dialog.run();
    dialog.hide();
    delete &dialog;
    return result;
}

// What a dialog script is asked instead of the dialog.
DialogRequest scripted_request(DialogType type, const DialogOptions& options) {
    // Messages and questions get the text as it would be shown, that is translated markup, with
    // "Are you sure?" as the question's fallback, plus the untranslated choice labels. Every other
    // type passes the raw text, which for INPUT is the entry's starting text.
    DialogRequest request{type, {}, options.title};
    switch (type) {
        case DialogType::INFO:
        case DialogType::ERROR:
            request.text = as_markup(options);
            break;
        case DialogType::QUESTION:
            request.text = as_markup(options, "Are you sure?");
            for (const auto& choice : options.choices) {
                request.choices.push_back(choice.first);
            }
            break;
        default:
            request.text = options.text;
    }
    return request;
}

}  // namespace

// Applies to every dialog requested after this call; an empty function turns scripting off again.
void set_dialog_script(DialogScript s) {
    script() = std::move(s);
}

DialogResult show_dialog(DialogType type, Gtk::Window* parent, const DialogOptions& options) {
    // Under a script nothing is shown, and the script's result is returned unchanged.
    if (script()) {
        return script()(scripted_request(type, options));
    }

    switch (type) {
        case DialogType::INFO:
        case DialogType::ERROR:
            return {run_message(type == DialogType::ERROR ? Gtk::MESSAGE_ERROR : Gtk::MESSAGE_INFO,
                                Gtk::BUTTONS_OK, parent, as_markup(options)),
                    std::nullopt};
        case DialogType::QUESTION:
            return {run_message(Gtk::MESSAGE_QUESTION, options.buttons, parent,
                                as_markup(options, "Are you sure?")),
                    std::nullopt};
        case DialogType::INPUT:
            return run_input(parent, options);
        case DialogType::CHOOSER:
            // Without settings no chooser appears, and the default result is returned:
            // RESPONSE_CANCEL with no text.
            if (!options.settings) {
                return {};
            }
            return run_chooser(parent, options);
        case DialogType::ABOUT:
            return run_about(parent);
        // The wait dialog has its own class, WaitDialog; this type falls through to the same
        // default result.
        case DialogType::WAIT:
            break;
    }
    return {};
}

// The callback never runs inside this function. Under a script it is deferred to idle; otherwise
// it runs from the dialog's response signal. Only RESPONSE_OK counts as yes, and any other
// response gives false.
void ask_async(Gtk::Window* parent, const std::string& text, std::function<void(bool)> answered) {
    const DialogOptions options{.text = text};
    if (script()) {
        const bool yes =
            script()(scripted_request(DialogType::QUESTION, options)).response == Gtk::RESPONSE_OK;
        run_idle([answered = std::move(answered), yes] { answered(yes); });
        return;
    }
    present_message(
        Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK_CANCEL, parent, as_markup(options, "Are you sure?"),
        [answered = std::move(answered)](int response) { answered(response == Gtk::RESPONSE_OK); });
}

void show_message_async(DialogType type, Gtk::Window* parent, const std::string& text,
                        std::function<void()> closed) {
    const DialogOptions options{.text = text};
    // done ignores the response and tolerates an empty callback, so the same closure serves both
    // the script path and the dialog path.
    const auto done = [closed = std::move(closed)](int) {
        if (closed) {
            closed();
        }
    };
    if (script()) {
        // The script's result is discarded, since a message has nothing to answer.
        script()(scripted_request(type, options));
        run_idle([done] { done(0); });
        return;
    }
    present_message(type == DialogType::ERROR ? Gtk::MESSAGE_ERROR : Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK,
                    parent, as_markup(options), done);
}

void show_dialog_async(DialogType type, Gtk::Window* parent, const DialogOptions& options,
                       std::function<void(const DialogResult&)> answered) {
    if (script()) {
        // The result is copied into the idle closure, so the callback still gets it after this
        // function has returned.
        auto result = script()(scripted_request(type, options));
        run_idle([answered = std::move(answered), result] { answered(result); });
        return;
    }
    switch (type) {
        case DialogType::INPUT: {
            Gtk::Entry* entry = nullptr;
            // Unlike run_input, the response handler keeps the dialog alive. It reads the entry
            // before hiding the dialog and defers the deletion to idle.
            auto* dialog = &build_input(parent, options, entry);
            dialog->set_modal(true);
            dialog->signal_response().connect([dialog, entry, answered = std::move(answered)](int response) {
                DialogResult result{response, std::nullopt};
                if (response == Gtk::RESPONSE_OK) {
                    result.text = entry->get_text();
                }
                dialog->hide();
                run_idle([dialog] { delete dialog; });
                answered(result);
            });
            dialog->show();
            return;
        }
        case DialogType::CHOOSER: {
            auto chooser = build_chooser(parent, options);
            // The chooser keeps itself alive through its own handler until it answers.
            auto keep = std::make_shared<sigc::connection>();
            *keep = chooser->signal_response().connect(
                [chooser, keep, answered = std::move(answered)](int response) mutable {
                    // Everything this handler needs is taken out of it first: disconnecting
                    // may drop the handler, and the chooser with it once its hiding ran.
                    auto result = chooser_result(chooser, response);
                    auto done = std::move(answered);
                    auto self = chooser;
                    keep->disconnect();
                    // The idle closure's reference keeps the chooser alive past the disconnect,
                    // until it has been hidden.
                    run_idle([self] { self->hide(); });
                    done(result);
                });
            chooser->show();
            return;
        }
        case DialogType::QUESTION:
            // options.choices are passed through, so ask_about_unsaved's three buttons appear
            // here; without choices, the options.buttons set is used.
            present_message(
                Gtk::MESSAGE_QUESTION, options.buttons, parent, as_markup(options, "Are you sure?"),
                [answered = std::move(answered)](int response) {
                    answered({response, std::nullopt});
                },
                options.choices);
            return;
        case DialogType::INFO:
        case DialogType::ERROR:
            present_message(type == DialogType::ERROR ? Gtk::MESSAGE_ERROR : Gtk::MESSAGE_INFO,
                            Gtk::BUTTONS_OK, parent, as_markup(options),
                            [answered = std::move(answered)](int response) {
                                answered({response, std::nullopt});
                            });
            return;
        case DialogType::ABOUT: {
            auto* dialog = &build_about(parent);
            dialog->set_modal(true);
            dialog->signal_response().connect([dialog, answered = std::move(answered)](int response) {
                dialog->hide();
                run_idle([dialog] { delete dialog; });
                answered({response, std::nullopt});
            });
            dialog->show();
            return;
        }
        // WAIT, and any type not handled above, goes through show_dialog. Unlike every other
        // branch, answered then runs before this function returns.
        default:
            answered(show_dialog(type, parent, options));
    }
}

void ask_about_unsaved(Gtk::Window* parent, const std::string& text,
                       std::function<void(UnsavedAnswer)> answered) {
    DialogOptions options;
    options.text = text.empty() ? std::string(UNSAVED_QUESTION) : text;
    options.choices = {
        {"Cancel", Gtk::RESPONSE_CANCEL}, {"Discard", Gtk::RESPONSE_NO}, {"Save", Gtk::RESPONSE_YES}};
    show_dialog_async(DialogType::QUESTION, parent, options,
                      [answered = std::move(answered)](const DialogResult& result) {
                          // Only YES and NO map to an action. Everything else becomes CANCEL,
                          // including a script that returns RESPONSE_OK.
                          answered(result.response == Gtk::RESPONSE_YES  ? UnsavedAnswer::SAVE
                                   : result.response == Gtk::RESPONSE_NO ? UnsavedAnswer::DISCARD
                                                                         : UnsavedAnswer::CANCEL);
                      });
}

// The label's text from glade is the default when none is given. builder_ is kept alongside the
// widget pointers taken from it.
WaitDialog::WaitDialog(Gtk::Window& parent, const std::string& text) {
    builder_ = get_builder(dialogs_file(), {}, {.use_template = true, .objects = {"wait_dialog"}});
    dialog_ = &get_widget<Gtk::Dialog>(builder_, "wait_dialog");
    label_ = &get_widget<Gtk::Label>(builder_, "wait_dialog_label");
    dialog_->set_transient_for(parent);
    default_text_ = text.empty() ? std::string(label_->get_text()) : text;
}

// The top-level dialog from the builder is owned by this object and deleted together with it.
WaitDialog::~WaitDialog() {
    delete dialog_;
}

// Acts immediately, so it must be called on the main loop. An empty text reuses the default set by
// the constructor.
void WaitDialog::show(const std::string& text) {
    label_->set_text(get_message(text.empty() ? default_text_ : text));
    dialog_->show();
}

void WaitDialog::set_text(const std::string& text) {
    // The text is copied into the idle closure, because the caller's string may be gone by the
    // time it runs; the call is bound to lifeline_.
    run_idle(lifeline_.bind([this, text] { label_->set_text(get_message(text)); }));
}

void WaitDialog::hide() {
    run_idle(lifeline_.bind([this] { dialog_->hide(); }));
}

// Schedules the same hide as hide(); the dialog itself is deleted only by the destructor.
void WaitDialog::destroy() {
    run_idle(lifeline_.bind([this] { dialog_->hide(); }));
}

}  // namespace brenvik::ui
