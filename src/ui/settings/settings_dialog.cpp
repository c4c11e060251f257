#include "ui/settings/settings_dialog.h"

#include <algorithm>

#include "base/errors.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/resources.h"
#include "ui/settings/option_pages.h"

namespace brenvik::ui {
namespace {

constexpr const char* DEFAULT_ICON = "starred-symbolic";
constexpr const char* ERROR_CLASS = "error";

using TextMember = std::string SettingsDraft::Profile::*;

// The profile page's entries and the draft's fields they show. The digit fields carry the
// draft's names, as validate() reports them.
struct TextField {
    const char* id;
    TextMember member;
    const char* digit_name;  // null for a free text
};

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
    {"picons_field", &SettingsDraft::Profile::picons_path, nullptr},
};

}  // namespace

std::unique_ptr<SettingsDialog> SettingsDialog::create(Gtk::Window& parent, Settings& settings,
                                                       Applied applied) {
    return std::unique_ptr<SettingsDialog>(new SettingsDialog(parent, settings, std::move(applied)));
}

SettingsDialog::SettingsDialog(Gtk::Window& parent, Settings& settings, Applied applied)
    : BuiltWindow("settings_dialog.glade", "settings_dialog", parent, handlers(*this)),
      settings_(settings),
      applied_(std::move(applied)),
      draft_(settings),
      store_(object<Gtk::ListStore>("profile_list_store")),
      view_(widget<Gtk::TreeView>("profile_tree_view")),
      enigma_button_(widget<Gtk::RadioButton>("enigma_radio_button")),
      neutrino_button_(widget<Gtk::RadioButton>("neutrino_radio_button")),
      ssl_button_(widget<Gtk::CheckButton>("http_use_ssl_check_button")),
      remove_button_(widget<Gtk::Widget>("profile_remove_button")),
      info_bar_(widget<Gtk::InfoBar>("info_bar")),
      message_label_(widget<Gtk::Label>("info_bar_message_label")) {
    check_columns(store_, columns(), "profile_list_store");
    // The renderer's "edited" passes plain strings, so it is connected here rather than by name.
    object<Gtk::CellRendererText>("profile_name_renderer")
        ->signal_edited()
        .connect([this](const Glib::ustring& path, const Glib::ustring& new_name) {
            try {
                on_profile_edited(path, new_name);
            } catch (const Error& e) {
                show_message(e.what(), Gtk::MESSAGE_ERROR);
            }
        });
    pages_ = std::make_unique<OptionPages>(OptionPages::Context{
        .widget = [this](const std::string& id) -> Gtk::Widget& { return widget<Gtk::Widget>(id); },
        .window = window(),
        .draft = draft_,
        .store = settings_,
        .show_message = [this](const std::string& text, Gtk::MessageType type) { show_message(text, type); },
        .hide_message = [this] { info_bar_.hide(); },
    });
}

SettingsDialog::~SettingsDialog() = default;

const ProfileColumns& SettingsDialog::columns() {
    static const ProfileColumns record;
    return record;
}

Handlers SettingsDialog::handlers(SettingsDialog& self) {
    // A failure the user can act on shows in the window's own info bar.
    const auto guarded = [&self](std::function<void()> body) {
        return [&self, body = std::move(body)](const SignalArgs&) {
            try {
                body();
            } catch (const Error& e) {
                self.show_message(e.what(), Gtk::MESSAGE_ERROR);
            }
        };
    };
    Handlers table{
        {"on_field_changed", guarded([&self] { self.on_field_changed(); })},
        {"on_settings_type_changed", guarded([&self] { self.on_settings_type_changed(); })},
        {"on_http_ssl_toggled", guarded([&self] { self.on_http_ssl_toggled(); })},
        {"on_profile_selected", guarded([&self] { self.on_profile_selected(); })},
        {"on_profile_add", guarded([&self] { self.on_profile_add(); })},
        {"on_profile_remove", guarded([&self] { self.on_profile_remove(); })},
        {"on_profile_set_default", guarded([&self] { self.on_profile_set_default(); })},
        {"on_info_bar_close", [&self](const SignalArgs&) { self.info_bar_.hide(); }},
        {"on_apply", guarded([&self] { self.on_apply(nullptr); })},
        {"on_ok", guarded([&self] { self.on_apply([&self] { self.window().close(); }); })},
        {"on_cancel", [&self](const SignalArgs&) { self.window().close(); }},
    };
    table.merge(OptionPages::handlers([&self] { return self.pages_.get(); }));
    return table;
}

void SettingsDialog::show() {
    load_profiles();
    present();
}

// One row per profile in the copy's order; the current profile's row is selected.
void SettingsDialog::load_profiles() {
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
    if (current) {
        const auto path = store_->get_path(current);
        view_.set_cursor(path);
        view_.scroll_to_row(path);
    }
    remove_button_.set_sensitive(store_->children().size() > 1);
    filling_ = was_filling;
    fill_fields();
}

void SettingsDialog::fill_fields() {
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
    mark_invalid_fields();
}

// The digit fields of the current profile that apply would refuse carry the error style.
void SettingsDialog::mark_invalid_fields() {
    const auto invalid = draft_.validate();
    for (const auto& field : TEXT_FIELDS) {
        if (!field.digit_name) {
            continue;
        }
        const bool bad = std::any_of(invalid.begin(), invalid.end(), [&](const auto& entry) {
            return entry.profile == draft_.current_profile() && entry.field == field.digit_name;
        });
        auto context = widget<Gtk::Entry>(field.id).get_style_context();
        if (bad) {
            context->add_class(ERROR_CLASS);
        } else {
            context->remove_class(ERROR_CLASS);
        }
    }
}

// Every edit goes to the copy at once, valid or not; apply checks the whole copy.
void SettingsDialog::on_field_changed() {
    if (filling_) {
        return;
    }
    auto& profile = draft_.profile();
    for (const auto& field : TEXT_FIELDS) {
        profile.*field.member = widget<Gtk::Entry>(field.id).get_text();
    }
    mark_invalid_fields();
}

void SettingsDialog::on_settings_type_changed() {
    if (filling_) {
        return;
    }
    const auto kind = neutrino_button_.get_active() ? SettingsType::NEUTRINO_MP : SettingsType::ENIGMA_2;
    if (kind != draft_.profile().kind) {
        draft_.set_kind(kind);
        fill_fields();
    }
}

void SettingsDialog::on_http_ssl_toggled() {
    if (filling_) {
        return;
    }
    draft_.set_http_use_ssl(ssl_button_.get_active());
    fill_fields();
}

void SettingsDialog::on_profile_selected() {
    if (filling_) {
        return;
    }
    const auto row = view_.get_selection()->get_selected();
    if (!row) {
        return;
    }
    const std::string name = Glib::ustring((*row)[columns().name]);
    if (name != draft_.current_profile()) {
        draft_.select(name);
        fill_fields();
    }
}

void SettingsDialog::on_profile_add() {
    draft_.add_profile();
    load_profiles();
}

void SettingsDialog::on_profile_remove() {
    const auto row = view_.get_selection()->get_selected();
    if (!row) {
        return;
    }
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
    draft_.select(new_name);
    load_profiles();
}

// Invalid fields are reported before the question: there is nothing to confirm yet.
void SettingsDialog::on_apply(std::function<void()> then) {
    pages_->read();
    if (!draft_.validate().empty()) {
        mark_invalid_fields();
        // apply() names the invalid fields in its message and leaves the store alone.
        draft_.apply(settings_);
        return;
    }
    ask_async(&window(), {}, lifeline_.bind([this, then = std::move(then)](bool yes) {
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
            show_message(e.what(), Gtk::MESSAGE_ERROR);
            return;
        }
        info_bar_.hide();
        if (applied_) {
            applied_();
        }
        if (then) {
            then();
        }
    }));
}

void SettingsDialog::show_message(const std::string& text, Gtk::MessageType type) {
    message_label_.set_text(get_message(text));
    info_bar_.set_message_type(type);
    info_bar_.show();
}

}  // namespace brenvik::ui
