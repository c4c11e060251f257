/*
 * Edits the profile side of a working copy of the settings and hands it back to the store on Apply
 * or OK. A table maps each profile entry to a member of `SettingsDraft::Profile`, so one loop
 * fills the entries and another takes them back. Handlers write every edit into the copy at once;
 * `filling_` stops them from echoing back while the code itself sets widgets. `load_profiles`
 * rebuilds the list and calls `fill_fields`, which refills the option pages, the entries, the kind
 * buttons, the error marks, the title and the picon folders. The picon folder lists go to the
 * store at once, and connection tests run on a worker with a copy of the current profile.
 */
#include "ui/settings/settings_dialog.h"

#include <gtkmm/stack.h>

#include <algorithm>

#include "base/errors.h"
#include "base/files.h"
#include "net/connection_tests.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/list_helpers.h"
#include "ui/report.h"
#include "ui/resources.h"
#include "ui/settings/option_pages.h"

namespace brenvik::ui {
namespace {

// Icon name put in the default_icon column of the default profile's row only; every other row gets
// an empty string.
constexpr const char* DEFAULT_ICON = "starred-symbolic";
// Settings key under which restore_size and store_size keep the window's size.
constexpr const char* SIZE_KEY = "settings_dialog_window_size";
constexpr const char* NEUTRINO_WARNING =
    "The Neutrino has only experimental support. Not all features are supported!";

using ProfileText = std::string SettingsDraft::Profile::*;

// The profile page's entries and the draft's fields they show. The digit fields carry the
// draft's names, as validate() reports them.
struct TextField {
    const char* id;
    // A pointer to member, so the same table drives both filling the entries and reading them
    // back.
    ProfileText member;
    const char* digit_name;  // null for a free text
};

// fill_fields, on_field_changed and mark_invalid_fields all walk this table; only entries with a
// digit_name are checked for the error style.
const TextField TEXT_FIELDS[] = {
    {"host_field", &SettingsDraft::Profile::host, nullptr},
    {"port_field", &SettingsDraft::Profile::port, "port"},
    {"login_field", &SettingsDraft::Profile::user, nullptr},
    {"password_field", &SettingsDraft::Profile::password, nullptr},
    {"timeout_field", &SettingsDraft::Profile::timeout, "timeout"},
    {"http_port_field", &SettingsDraft::Profile::http_port, "http_port"},
    {"http_timeout_field", &SettingsDraft::Profile::http_timeout, "http_timeout"},
    {"telnet_port_field", &SettingsDraft::Profile::telnet_port, "telnet_port"},
    {"telnet_timeout_field", &SettingsDraft::Profile::telnet_timeout, "telnet_timeout"},
    {"services_field", &SettingsDraft::Profile::services_path, nullptr},
    {"user_bouquet_field", &SettingsDraft::Profile::user_bouquet_path, nullptr},
    {"satellites_xml_field", &SettingsDraft::Profile::satellites_xml_path, nullptr},
};

// A connection test's outcome as the info bar shows it.
struct TestOutcome {
    std::string text;
    // The success paths of run_connection_test set only the text, so their outcome shows as plain
    // info.
    Gtk::MessageType type = Gtk::MESSAGE_INFO;
};

enum class TestKind { FTP, HTTP, TELNET };

// A port or time-out as typed; the test is not started with one that apply would refuse.
int field_number(const std::string& text) {
    // The whole text must parse and be positive: "21" gives 21, while "21x" stops at 2 of 3
    // characters and "0" or "-5" are refused. Empty or out-of-range text makes stoi throw, and
    // that is caught here too.
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value > 0) {
            return value;
        }
    } catch (const std::exception&) {
    }
    // Each refusal ends in the same SettingsException, whatever the cause.
    throw SettingsException("Error. Verify the data!");
}

// Runs on a worker: only copies of the fields reach it.
TestOutcome run_connection_test(TestKind kind, const SettingsDraft::Profile& p) {
    // `p` is the by-value copy captured in on_connection_test, so the worker never reads the
    // dialog's working copy. Exceptions of other types pass on to run_task and arrive as a failed
    // result.
    try {
        switch (kind) {
            case TestKind::FTP:
                // Only the FTP result gets the "OK.  " prefix; the HTTP and telnet texts are shown
                // as the tests return them.
                return {"OK.  " + net::test_ftp(p.host, field_number(p.port), p.user, p.password,
                                                field_number(p.timeout))};
            case TestKind::HTTP:
                // The HTTP port goes over as typed text; only its time-out passes through
                // field_number here.
                return {net::test_http(p.host, p.http_port, p.user, p.password, field_number(p.http_timeout),
                                       p.http_use_ssl, false, p.kind)};
            case TestKind::TELNET:
                return {net::test_telnet(p.host, field_number(p.telnet_port), p.user, p.password,
                                         field_number(p.telnet_timeout))};
        }
    } catch (const net::HttpError& e) {
        // An HttpError is checked before the general Error handler, so it shows as a warning
        // rather than an error.
        return {e.what(), Gtk::MESSAGE_WARNING};
    } catch (const Error& e) {
        return {e.what(), Gtk::MESSAGE_ERROR};
    }
    // Reached only for a kind outside the switch; it gives an empty info message.
    return {};
}

}  // namespace

// Uses `new` directly because the constructor is private, which std::make_unique could not reach.
std::unique_ptr<SettingsDialog> SettingsDialog::create(Gtk::Window& parent, Settings& settings, Frame frame) {
    return std::unique_ptr<SettingsDialog>(new SettingsDialog(parent, settings, std::move(frame)));
}

// handlers(*this) runs before the members exist; its lambdas only keep a reference to the window
// and run later, when signals fire.
SettingsDialog::SettingsDialog(Gtk::Window& parent, Settings& settings, Frame frame)
    : BuiltWindow("settings_dialog.glade", "settings_dialog", parent, handlers(*this)),
      settings_(settings),
      frame_(std::move(frame)),
      draft_(settings),
      store_(object<Gtk::ListStore>("profile_list_store")),
      view_(widget<Gtk::TreeView>("profile_tree_view")),
      enigma_button_(widget<Gtk::RadioButton>("enigma_radio_button")),
      neutrino_button_(widget<Gtk::RadioButton>("neutrino_radio_button")),
      ssl_button_(widget<Gtk::CheckButton>("http_use_ssl_check_button")),
      remove_button_(widget<Gtk::Widget>("profile_remove_button")),
      popup_menu_(widget<Gtk::Menu>("profile_popup_menu")),
      picon_paths_box_(widget<Gtk::ComboBoxText>("picons_paths_box")),
      test_spinner_(widget<Gtk::Spinner>("test_spinner")) {
    check_columns(store_, columns(), "profile_list_store");
    // Ties the popup menu to the tree view, which on_row_popup_menu then shows for a row.
    popup_menu_.attach_to_widget(view_);
    use_info_bar("info_bar", "info_bar_message_label");
    restore_size(settings_, SIZE_KEY);
    // The renderer's "edited" passes plain strings, so it is connected here rather than by name.
    object<Gtk::CellRendererText>("profile_name_renderer")
        ->signal_edited()
        .connect([this](const Glib::ustring& path, const Glib::ustring& new_name) {
            // A handler failure shows its text in the info bar as an error instead of leaving the
            // signal.
            guard([&] { on_profile_edited(path, new_name); },
                  [this](const std::string& text) { show_message(text, Gtk::MESSAGE_ERROR); });
        });
    // pages_ must exist before load_profiles, because fill_fields calls pages_->fill(). Until this
    // point the page handlers' getter returns null.
    pages_ = std::make_unique<OptionPages>(OptionPages::Context{
        .widget = [this](const std::string& id) -> Gtk::Widget& { return widget<Gtk::Widget>(id); },
        .window = window(),
        .draft = draft_,
        .store = settings_,
        .show_message = [this](const std::string& text, Gtk::MessageType type) { show_message(text, type); },
        .hide_message = [this] { hide_message(); },
    });
    // First fill of the list and every field from the working copy.
    load_profiles();
}

SettingsDialog::~SettingsDialog() = default;

const ProfileColumns& SettingsDialog::columns() {
    // Function-local static: built on the first call, then shared by every dialog.
    static const ProfileColumns record;
    return record;
}

Handlers SettingsDialog::handlers(SettingsDialog& self) {
    // Most handlers go through `guarded`. The ones that set a signal return value or read the
    // signal's arguments are wired bare, as are close, cancel and the stack's visibility handler.
    const auto guarded = guarding(self);
    Handlers table{
        {"on_field_changed", guarded([&self] { self.on_field_changed(); })},
        {"on_settings_type_changed", guarded([&self] { self.on_settings_type_changed(); })},
        {"on_http_ssl_toggled", guarded([&self] { self.on_http_ssl_toggled(); })},
        {"on_profile_selected", guarded([&self] { self.on_profile_selected(); })},
        {"on_profile_add", guarded([&self] { self.on_profile_add(); })},
        {"on_profile_remove", guarded([&self] { self.on_profile_remove(); })},
        {"on_profile_set_default", guarded([&self] { self.on_profile_set_default(); })},
        {"on_info_bar_close", [&self](const SignalArgs&) { self.hide_message(); }},
        {"on_profile_edit", guarded([&self] { self.on_profile_edit(); })},
        {"on_view_popup_menu",
         [&self](const SignalArgs& args) {
             args.set_return(on_row_popup_menu(self.view_, self.popup_menu_,
                                               reinterpret_cast<GdkEventButton*>(args.event())));
         }},
        {"on_profile_key",
         [&self](const SignalArgs& args) {
             args.set_return(self.on_profile_key(reinterpret_cast<GdkEventKey*>(args.event())));
         }},
        {"on_picons_path_changed", guarded([&self] { self.on_picons_path_changed(); })},
        {"on_add_picon_path", guarded([&self] { self.on_add_picon_path(); })},
        {"on_remove_picon_path", guarded([&self] { self.on_remove_picon_path(); })},
        {"on_field_icon_press",
         [&self](const SignalArgs& args) {
             // Object 0 is the widget that emitted the icon press; anything that is not an entry
             // is ignored.
             if (auto* entry = dynamic_cast<Gtk::Entry*>(Glib::wrap(GTK_WIDGET(args.object(0))))) {
                 self.on_field_icon_press(*entry);
             }
         }},
        {"on_connection_test", guarded([&self] { self.on_connection_test(); })},
        {"on_reset", guarded([&self] { self.on_reset(); })},
        {"on_main_settings_visible", [&self](const SignalArgs&) { self.on_main_settings_visible(); }},
        {"on_resize",
         [&self](const SignalArgs& args) {
             // The size is stored on every resize; returning false lets the event go on to other
             // handlers.
             self.store_size(self.settings_, SIZE_KEY);
             args.set_return(false);
         }},
        {"on_apply", guarded([&self] { self.on_apply(nullptr); })},
        {"on_ok", guarded([&self] { self.on_apply([&self] { self.window().close(); }); })},
        {"on_cancel", [&self](const SignalArgs&) { self.window().close(); }},
    };
    // The getter reads pages_ each time a page handler fires, so it sees null until the
    // constructor has made the pages.
    table.merge(OptionPages::handlers([&self] { return self.pages_.get(); }));
    return table;
}

// One row per profile in the copy's order; the current profile's row is selected.
void SettingsDialog::load_profiles() {
    // The old flag is kept so a nested call does not clear it early. clear, append and set_cursor
    // emit selection signals, which on_profile_selected must ignore.
    const bool was_filling = filling_;
    filling_ = true;
    store_->clear();
    Gtk::TreeModel::iterator current;
    for (const auto& name : draft_.profile_names()) {
        auto row = store_->append();
        (*row)[columns().name] = name;
        (*row)[columns().default_icon] = name == draft_.default_profile() ? DEFAULT_ICON : "";
        if (name == draft_.current_profile()) {
            current = row;
        }
    }
    // When no name matches the current profile, no row gets the cursor.
    if (current) {
        const auto path = store_->get_path(current);
        view_.set_cursor(path);
        view_.scroll_to_row(path);
    }
    // The last profile cannot be removed; the Delete key checks the same count.
    remove_button_.set_sensitive(store_->children().size() > 1);
    filling_ = was_filling;
    // Called after the flag is restored, as fill_fields sets and restores it on its own.
    fill_fields();
}

void SettingsDialog::fill_fields() {
    // The option pages are filled before this method raises `filling_`; their own flag covers
    // their widgets.
    pages_->fill();
    const bool was_filling = filling_;
    filling_ = true;
    const auto& profile = draft_.profile();
    for (const auto& field : TEXT_FIELDS) {
        widget<Gtk::Entry>(field.id).set_text(profile.*field.member);
    }
    ssl_button_.set_active(profile.http_use_ssl);
    (profile.kind == SettingsType::NEUTRINO_MP ? neutrino_button_ : enigma_button_).set_active(true);
    filling_ = was_filling;
    // These run after the flag is restored; fill_picon_paths may still write a folder into the
    // profile.
    mark_invalid_fields();
    init_ui_elements();
}

void SettingsDialog::init_ui_elements() {
    const bool neutrino = draft_.profile().kind == SettingsType::NEUTRINO_MP;
    const auto& kind_button = neutrino ? neutrino_button_ : enigma_button_;
    // Title made of the translated "Options" and the active kind button's label in brackets.
    window().set_title(get_message("Options") + " [" + std::string(kind_button.get_label()) + "]");
    if (neutrino) {
        // The Neutrino warning returns on every refill of a Neutrino profile, and any other kind
        // hides whatever message was shown, errors included.
        show_message(NEUTRINO_WARNING, Gtk::MESSAGE_WARNING);
    } else {
        hide_message();
    }
    fill_picon_paths();
}

// The receiver picon folders of the profile's kind; the profile's own folder is active. A folder
// that is not in the list (set by hand in the settings file) is shown as well rather than
// silently replaced by the first one.
void SettingsDialog::fill_picon_paths() {
    const bool was_filling = filling_;
    filling_ = true;
    auto& profile = draft_.profile();
    // A copy of the store's list, so adding the profile's own folder here does not change the
    // store.
    auto paths = settings_.picons_paths(profile.kind);
    if (!profile.picons_path.empty() &&
        std::find(paths.begin(), paths.end(), profile.picons_path) == paths.end()) {
        paths.push_back(profile.picons_path);
    }
    picon_paths_box_.remove_all();
    for (const auto& path : paths) {
        picon_paths_box_.append(path, path);
    }
    // set_active_id fails when the folder is not listed, as with an empty folder. With paths [a,
    // b], the box then shows a and the profile's folder becomes a. With no paths at all, the box
    // stays empty and the profile is left unchanged.
    if (!picon_paths_box_.set_active_id(profile.picons_path) && !paths.empty()) {
        picon_paths_box_.set_active(0);
        profile.picons_path = paths.front();
    }
    // Removal needs at least two folders, so one always remains.
    widget<Gtk::Widget>("remove_picon_path_button").set_sensitive(paths.size() > 1);
    filling_ = was_filling;
}

// The digit fields of the current profile that apply would refuse carry the error style.
void SettingsDialog::mark_invalid_fields() {
    // validate reports every profile; only the current profile's entries with a matching field
    // name mark this page.
    const auto invalid = draft_.validate();
    for (const auto& field : TEXT_FIELDS) {
        if (!field.digit_name) {
            continue;
        }
        const bool bad = std::any_of(invalid.begin(), invalid.end(), [&](const auto& entry) {
            return entry.profile == draft_.current_profile() && entry.field == field.digit_name;
        });
        auto& entry = widget<Gtk::Entry>(field.id);
        auto context = entry.get_style_context();
        if (bad) {
            context->add_class(ERROR_CLASS);
        } else {
            context->remove_class(ERROR_CLASS);
        }
        // The themeable name is set only while the field is invalid; otherwise it returns to
        // "GtkEntry".
        entry.set_name(bad ? DIGIT_ENTRY_NAME : "GtkEntry");
    }
}

// Every edit goes to the copy at once, valid or not; apply checks the whole copy.
void SettingsDialog::on_field_changed() {
    if (filling_) {
        return;
    }
    auto& profile = draft_.profile();
    for (const auto& field : TEXT_FIELDS) {
        // Every entry is read back, not just the changed one, so the profile always matches the
        // page as a whole.
        profile.*field.member = widget<Gtk::Entry>(field.id).get_text();
    }
    mark_invalid_fields();
}

void SettingsDialog::on_settings_type_changed() {
    if (filling_) {
        return;
    }
    // A radio group signals for both buttons. Comparing with the copy's kind makes the second
    // signal do nothing.
    const auto kind = neutrino_button_.get_active() ? SettingsType::NEUTRINO_MP : SettingsType::ENIGMA_2;
    if (kind != draft_.profile().kind) {
        draft_.set_kind(kind);
        // A full refill, since the title, the warning and the picon folders depend on the kind.
        fill_fields();
    }
}

void SettingsDialog::on_http_ssl_toggled() {
    if (filling_) {
        return;
    }
    draft_.set_http_use_ssl(ssl_button_.get_active());
    // All fields are refilled from the copy after the change.
    fill_fields();
}

void SettingsDialog::on_profile_edit() {
    const auto row = view_.get_selection()->get_selected();
    if (row) {
        // Passing true opens the name cell for editing, which ends in on_profile_edited.
        view_.set_cursor(store_->get_path(row), *view_.get_column(0), true);
    }
}

bool SettingsDialog::on_profile_key(GdkEventKey* event) {
    const auto key = event ? key_from_code(event->hardware_keycode) : std::nullopt;
    // A missing event, an unknown key or any modifier in MOD_MASK passes the key on.
    if (!key || (event->state & MOD_MASK) != 0) {
        return false;
    }
    if (*key == KeyboardKey::DELETE) {
        // Delete is consumed even when only one profile is left and nothing is removed.
        if (store_->children().size() > 1) {
            on_profile_remove();
        }
        return true;
    }
    if (*key == KeyboardKey::F2) {
        on_profile_edit();
        return true;
    }
    return false;
}

void SettingsDialog::on_picons_path_changed() {
    if (filling_) {
        return;
    }
    // When no item is active, the profile's folder becomes empty.
    draft_.profile().picons_path = picon_paths_box_.get_active_id();
}

// The folder list is shared by the profiles of a kind and goes to the store at once.
void SettingsDialog::on_add_picon_path() {
    show_dialog_async(DialogType::INPUT, &window(), {.text = draft_.profile().picons_path},
                      lifeline_.bind([this](const DialogResult& answer) {
                          // No answer, or one made only of spaces and tabs, changes nothing.
                          if (!answer.text || answer.text->find_first_not_of(" \t") == std::string::npos) {
                              return;
                          }
                          const std::string path = as_folder(*answer.text);
                          auto paths = settings_.picons_paths(draft_.profile().kind);
                          // A duplicate is refused both in normalized form and as typed, so "x"
                          // and as_folder("x") cannot both be listed.
                          if (std::find(paths.begin(), paths.end(), path) != paths.end() ||
                              std::find(paths.begin(), paths.end(), *answer.text) != paths.end()) {
                              show_message("This path already exists!", Gtk::MESSAGE_ERROR);
                              return;
                          }
                          paths.push_back(path);
                          // Goes to the store at once for every profile of this kind; Cancel does
                          // not undo it.
                          settings_.set_picons_paths(draft_.profile().kind, paths);
                          draft_.profile().picons_path = path;
                          fill_picon_paths();
                      }));
}

void SettingsDialog::on_remove_picon_path() {
    const std::string question = get_message("This may change the settings of other profiles!") + "\n\n\t\t" +
                                 get_message("Are you sure?");
    ask_async(&window(), question, lifeline_.bind([this](bool yes) {
        // The active folder and the list are read when the answer arrives, not when the question
        // was asked.
        const std::string active = picon_paths_box_.get_active_id();
        auto paths = settings_.picons_paths(draft_.profile().kind);
        if (!yes || active.empty() || paths.size() < 2) {
            return;
        }
        std::erase(paths, active);
        settings_.set_picons_paths(draft_.profile().kind, paths);
        // Only the current profile moves to the first remaining folder. Another profile still on
        // the removed folder gets it shown again by fill_picon_paths.
        draft_.profile().picons_path = paths.front();
        fill_picon_paths();
    }));
}

void SettingsDialog::on_field_icon_press(Gtk::Entry& entry) {
    show_dialog_async(DialogType::CHOOSER, &window(), {.settings = &settings_},
                      lifeline_.bind([&entry](const DialogResult& answer) {
                          if (answer.text) {
                              // Only the entry's text changes here; the copy follows through the
                              // entry's own change handling.
                              entry.set_text(*answer.text);
                          }
                      }));
}

// One test at a time, with the values the fields show now, applied or not.
void SettingsDialog::on_connection_test() {
    // A running spinner means a test is under way, so this click is ignored.
    if (test_spinner_.property_active()) {
        return;
    }
    // FTP is the fallback when neither the HTTP nor the telnet button is active.
    const auto kind = widget<Gtk::RadioButton>("http_radio_button").get_active()     ? TestKind::HTTP
                      : widget<Gtk::RadioButton>("telnet_radio_button").get_active() ? TestKind::TELNET
                                                                                     : TestKind::FTP;
    test_spinner_.start();
    // The init-capture copies the current profile, unapplied edits included, for the worker.
    run_task([kind, profile = draft_.profile()] { return run_connection_test(kind, profile); },
             lifeline_.bind([this](const Result<TestOutcome>& result) {
                 // Stopped on both outcomes, so the next test can start.
                 test_spinner_.stop();
                 if (result.ok()) {
                     show_message(result.value().text, result.value().type);
                 } else {
                     // Errors that escaped run_connection_test's own catches arrive here.
                     show_message(report_text(result.error()), Gtk::MESSAGE_ERROR);
                 }
             }));
}

void SettingsDialog::on_reset() {
    draft_.reset_profile();
    fill_fields();
}

// Reset belongs to the profile page.
void SettingsDialog::on_main_settings_visible() {
    const auto& stack = widget<Gtk::Stack>("main_stack");
    // The reset button is shown only on the "profiles" page of the stack.
    widget<Gtk::Widget>("reset_button").set_visible(stack.get_visible_child_name() == "profiles");
}

void SettingsDialog::on_profile_selected() {
    // Selection signals raised by load_profiles are ignored.
    if (filling_) {
        return;
    }
    const auto row = view_.get_selection()->get_selected();
    if (!row) {
        return;
    }
    const std::string name = Glib::ustring((*row)[columns().name]);
    // Choosing the row of the current profile again refills nothing.
    if (name != draft_.current_profile()) {
        draft_.select(name);
        fill_fields();
    }
}

void SettingsDialog::on_profile_add() {
    draft_.add_profile();
    // The rebuild selects the copy's current profile and refreshes the remove button's state.
    load_profiles();
}

void SettingsDialog::on_profile_remove() {
    const auto row = view_.get_selection()->get_selected();
    if (!row) {
        return;
    }
    // The remove button and the Delete key keep this from taking the last profile.
    draft_.remove_profile(Glib::ustring((*row)[columns().name]));
    load_profiles();
}

void SettingsDialog::on_profile_set_default() {
    const auto row = view_.get_selection()->get_selected();
    if (!row) {
        return;
    }
    draft_.set_default_profile(Glib::ustring((*row)[columns().name]));
    load_profiles();
}

void SettingsDialog::on_profile_edited(const std::string& path, const std::string& new_name) {
    const auto row = store_->get_iter(path);
    if (!row) {
        return;
    }
    const std::string name = Glib::ustring((*row)[columns().name]);
    // A refused name keeps the row as it was; the reason shows as an error dialog.
    try {
        draft_.rename_profile(name, new_name);
    } catch (const SettingsException& e) {
        show_message_async(DialogType::ERROR, &window(), e.what());
        return;
    }
    // The renamed profile becomes current even if another one was current before the edit.
    draft_.select(new_name);
    load_profiles();
}

// Invalid fields are reported before the question: there is nothing to confirm yet.
void SettingsDialog::on_apply(std::function<void()> then) {
    // The option pages are read first, so the globals are validated along with the profiles.
    pages_->read();
    if (!draft_.validate().empty()) {
        mark_invalid_fields();
        // apply() names the invalid fields in its message and leaves the store alone.
        draft_.apply(settings_);
        return;
    }
    // An empty question comes from apply_question when nothing would be lost. `then` moves into
    // the callback, which runs once the user answers.
    ask_async(&window(), apply_question(), lifeline_.bind([this, then = std::move(then)](bool yes) {
        if (!yes) {
            return;
        }
        try {
            draft_.apply(settings_);
            const auto names = draft_.profile_names();
            // The main window keeps its profile while it still exists.
            if (std::find(names.begin(), names.end(), settings_.current_profile()) == names.end()) {
                settings_.set_current_profile(draft_.default_profile());
            }
        } catch (const Error& e) {
            // On failure the window stays open, and neither frame_.applied nor `then` runs.
            show_message(e.what(), Gtk::MESSAGE_ERROR);
            return;
        }
        hide_message();
        if (frame_.applied) {
            frame_.applied();
        }
        if (then) {
            then();
        }
    }));
}

// A new message replaces the one shown, so that screen readers announce it again.
std::string SettingsDialog::apply_question() const {
    // Without a callback, or with no unsaved list edits, there is nothing to warn about.
    if (!frame_.lists_unsaved || !frame_.lists_unsaved()) {
        return {};
    }
    const std::string shown = settings_.current_profile();
    const auto names = draft_.profile_names();
    // The profile shown in the main window is gone, so its lists would be dropped.
    bool drops = std::find(names.begin(), names.end(), shown) == names.end();
    if (!drops) {
        // The draft's current profile may be another one: look at the shown one's kind.
        SettingsDraft copy = draft_;
        copy.select(shown);
        // A changed receiver kind of the shown profile also drops the lists, compared with the
        // store's current type.
        drops = copy.profile().kind != settings_.setting_type();
    }
    if (!drops) {
        return {};
    }
    return get_message(
               "The lists hold unsaved changes, which applying drops: their profile is removed or "
               "renamed, or its receiver changes.") +
           "\n\n" + get_message("Are you sure?");
}

}  // namespace brenvik::ui
