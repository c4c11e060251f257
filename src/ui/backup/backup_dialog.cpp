/*
 * Drives a window that lists the zip archives in the profile's backup folder, restores one of them
 * into the data folder and deletes any selected. Listing, restoring and reading an archive's
 * details run on workers through run_task, and their results come back through callbacks bound to
 * lifeline_. While a restore runs, set_busy raises busy_, which every command checks.
 * details_request_ drops detail results that a newer selection has made stale. The Frame lets the
 * dialog ask for unsaved edits in the main lists to be saved first, and makes the lists reload
 * after a restore.
 */
#include "ui/backup/backup_dialog.h"

#include <glibmm/miscutils.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/errors.h"
#include "base/files.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/list_helpers.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

constexpr const char* SIZE_KEY = "backup_tool_window_size";
constexpr const char* ZIP = ".zip";

}  // namespace

// Frame is moved in; its with_data_saved and open_data members are each tested before use, so
// either may be empty.
std::unique_ptr<BackupDialog> BackupDialog::create(Gtk::Window& parent, Settings& settings, Frame frame) {
    return std::unique_ptr<BackupDialog>(new BackupDialog(parent, settings, std::move(frame)));
}

BackupDialog::BackupDialog(Gtk::Window& parent, Settings& settings, Frame frame)
    : BuiltWindow("backup_dialog.glade", "dialog_window", parent, handlers(*this)),
      settings_(settings),
      frame_(std::move(frame)),
      data_folder_(as_folder(settings.profile_data_path())),
      backup_folder_(as_folder(settings.profile_backup_path())),
      kind_(settings.setting_type()),
      store_(object<Gtk::ListStore>("main_list_store")),
      view_(widget<Gtk::TreeView>("main_view")),
      text_view_(widget<Gtk::TextView>("text_view")),
      details_(widget<Gtk::Widget>("text_view_scrolled_window")),
      info_button_(widget<Gtk::ToggleButton>("info_check_button")),
      popup_menu_(widget<Gtk::Menu>("popup_menu")) {
    // Checks the store from the glade file against BackupColumns before any row is written through
    // columns().
    check_columns(store_, columns(), "main_list_store");
    popup_menu_.attach_to_widget(view_);
    use_info_bar("info_bar", "message_label");
    // The saved size is restored before the first listing; on_resize writes it back under the same
    // SIZE_KEY.
    restore_size(settings_, SIZE_KEY);
    list_archives();
}

// A single column record serves every dialog; the function-local static is built on first use.
const BackupColumns& BackupDialog::columns() {
    static const BackupColumns record;
    return record;
}

Handlers BackupDialog::handlers(BackupDialog& self) {
    // Most handlers go through guarded. The popup, resize and key handlers take the raw SignalArgs
    // because they must set a return value.
    const auto guarded = guarding(self);
    return {
        {"on_restore_bouquets", guarded([&self] { self.on_restore(document::RestoreType::BOUQUETS); })},
        {"on_restore_all", guarded([&self] { self.on_restore(document::RestoreType::ALL); })},
        {"on_remove", guarded([&self] { self.on_remove(); })},
        {"on_view_popup_menu",
         [&self](const SignalArgs& args) {
             args.set_return(self.on_view_popup_menu(reinterpret_cast<GdkEventButton*>(args.event())));
         }},
        {"on_info_button_toggled", guarded([&self] { self.on_info_button_toggled(); })},
        {"on_info_bar_close", [&self](const SignalArgs&) { self.hide_message(); }},
        {"on_cursor_changed", guarded([&self] { self.show_details(); })},
        {"on_resize",
         [&self](const SignalArgs& args) {
             self.store_size(self.settings_, SIZE_KEY);
             // Returning false lets the event go on to other handlers.
             args.set_return(false);
         }},
        {"on_key_release",
         [&self](const SignalArgs& args) {
             args.set_return(self.on_key_release(reinterpret_cast<GdkEventKey*>(args.event())));
         }},
    };
}

// The folder is read on a worker; a folder that is not there yet is made.
void BackupDialog::list_archives() {
    // The worker captures a copy of the folder path rather than this.
    run_task(
        [folder = backup_folder_] {
            make_folders(folder);
            return document::list_backups(folder);
        },
        lifeline_.bind([this](Result<std::vector<std::string>> result) {
            // On failure the old rows stay and the error shows in the info bar.
            if (!result.ok()) {
                show_message(report_text(result.error()), Gtk::MESSAGE_ERROR);
                return;
            }
            // Each listed archive starts not in use; set_in_use marks one only while it is being
            // restored.
            store_->clear();
            for (const auto& name : result.value()) {
                auto row = *store_->append();
                row[columns().name] = name;
                row[columns().in_use] = false;
            }
        }));
}

void BackupDialog::on_restore(document::RestoreType type) {
    if (busy_) {
        return;
    }
    const auto names = selected_names();
    // Exactly one archive must be selected; none and several get different messages.
    if (names.size() != 1) {
        show_message_async(DialogType::ERROR, &window(),
                           names.empty() ? "No selected item!" : "Please, select only one item!");
        return;
    }
    // A restore replaces the files the main lists were read from: their unsaved edits are
    // offered a save first, and keeping them cancels the restore.
    ask_async(&window(), {}, lifeline_.bind([this, name = names.front(), type](bool yes) {
        // busy_ is checked again at each step because a restore may have started while the
        // question or the save was pending.
        if (!yes || busy_) {
            return;
        }
        const auto start = lifeline_.bind([this, name, type] {
            if (!busy_) {
                restore(name, type);
            }
        });
        // Without with_data_saved, the restore starts right after the confirmation.
        if (frame_.with_data_saved) {
            frame_.with_data_saved(start);
        } else {
            start();
        }
    }));
}

namespace {

// "Done!" and what the restore put in place, and where the files it replaced went.
std::string restore_report(const document::RestoreOutcome& outcome) {
    std::string names;
    // At most five names are shown. With seven restored files, for example, the text gives the
    // count 7, then the first five names and ", ...".
    constexpr size_t SHOWN = 5;
    for (size_t i = 0; i < outcome.restored.size() && i < SHOWN; ++i) {
        names += (i ? ", " : "") + outcome.restored[i];
    }
    if (outcome.restored.size() > SHOWN) {
        names += ", ...";
    }
    std::string text = get_message("Done!") + " " + get_message("Restored files:") + " " +
                       std::to_string(outcome.restored.size()) + " (" + names + ").";
    // The backup's file name is added only when the outcome names one.
    if (!outcome.backup.empty()) {
        text += " " + get_message("The replaced files are kept in the backup") + " " +
                Glib::path_get_basename(outcome.backup) + ".";
    }
    return text;
}

}  // namespace

void BackupDialog::restore(const std::string& name, document::RestoreType type) {
    set_busy(true);
    // The row stays marked in use until finished clears the mark.
    set_in_use(name, true);
    using Outcome = Result<document::RestoreOutcome>;
    // The lists reload when the files changed, also when the window was closed meanwhile.
    const auto finished = lifeline_.bind([this, name](const Outcome& result) {
        set_busy(false);
        set_in_use(name, false);
        if (result.ok()) {
            show_message(restore_report(result.value()));
            list_archives();  // the backup of the replaced files is one more archive
        } else {
            show_message(report_text(result.error()), Gtk::MESSAGE_ERROR);
        }
    });
    // The task captures copies of the paths, the type and the kind, so it never reads members
    // while it runs.
    run_task([archive = archive_path(name), data = data_folder_, backups = backup_folder_, type,
              kind = kind_] { return document::restore_backup(archive, data, backups, type, kind); },
             [finished, open = frame_.open_data, data = data_folder_](Outcome result) {
                 // The lists reload only after a successful restore, and only when the frame
                 // supplied open_data.
                 if (result.ok() && open) {
                     open(data);
                 }
                 finished(result);
             });
}

void BackupDialog::on_remove() {
    if (busy_) {
        return;
    }
    auto names = selected_names();
    if (names.empty()) {
        show_message_async(DialogType::ERROR, &window(), "No selected item!");
        return;
    }
    // names is captured by value because the selection can change while the question is open.
    ask_async(&window(), {}, lifeline_.bind([this, names](bool yes) {
        if (yes && !busy_) {
            remove(names);
        }
    }));
}

// Removing a file takes no time worth a worker. A row goes with its archive; the row of an
// archive that could not be removed stays, and the first failure is shown.
void BackupDialog::remove(const std::vector<std::string>& names) {
    std::string failure;
    for (const auto& name : names) {
        const std::string path = archive_path(name);
        // std::remove returns nonzero on failure; only the first failure's errno text is kept, and
        // the loop goes on with the remaining names.
        if (std::remove(path.c_str()) != 0 && failure.empty()) {
            failure = "Cannot remove '" + path + "': " + std::strerror(errno);
        }
    }
    for (auto row = store_->children().begin(); row != store_->children().end();) {
        const std::string name = Glib::ustring((*row)[columns().name]);
        // A row is dropped only if it was named and its file no longer exists, so a failed removal
        // keeps its row.
        const bool gone =
            std::find(names.begin(), names.end(), name) != names.end() && !entry_exists(archive_path(name));
        // erase returns the following iterator, so no row is skipped.
        row = gone ? store_->erase(row) : std::next(row);
    }
    if (!failure.empty()) {
        show_message(failure, Gtk::MESSAGE_ERROR);
    }
    // The details are refreshed because the archive they described may be gone.
    show_details();
}

bool BackupDialog::on_view_popup_menu(GdkEventButton* event) {
    return on_row_popup_menu(view_, popup_menu_, event);
}

void BackupDialog::on_info_button_toggled() {
    details_.set_visible(info_button_.get_active());
    show_details();
}

void BackupDialog::show_details() {
    if (!info_button_.get_active()) {
        return;
    }
    // Each call takes a new number, even when the selection is empty, and a result is dropped if
    // its number is no longer current. For example, if A and then B are selected quickly, they get
    // 1 and 2, and A's late result with 1 is ignored.
    const unsigned request = ++details_request_;
    const auto names = selected_names();
    if (names.empty()) {
        text_view_.get_buffer()->set_text("");
        return;
    }
    // Only the first selected archive is described.
    run_task([archive = archive_path(names.front())] { return document::backup_details(archive); },
             lifeline_.bind([this, request](Result<std::string> result) {
                 if (request != details_request_) {
                     return;
                 }
                 text_view_.get_buffer()->set_text(result.ok() ? result.value() : "");
                 if (!result.ok()) {
                     show_message(report_text(result.error()), Gtk::MESSAGE_ERROR);
                 }
             }));
}

// Keys by their hardware codes, so the commands work whatever the keyboard layout.
bool BackupDialog::on_key_release(GdkEventKey* event) {
    // A null event, or a code that key_from_code does not map, is left to other handlers.
    const auto key = event ? key_from_code(event->hardware_keycode) : std::nullopt;
    if (!key) {
        return false;
    }
    const bool ctrl = (event->state & MOD_MASK) != 0;
    // Delete with the modifier held matches no branch and returns false.
    if (*key == KeyboardKey::DELETE && !ctrl) {
        on_remove();
    } else if (ctrl && *key == KeyboardKey::E) {
        on_restore(document::RestoreType::ALL);
    } else if (ctrl && *key == KeyboardKey::R) {
        on_restore(document::RestoreType::BOUQUETS);
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> BackupDialog::selected_names() const {
    std::vector<std::string> names;
    for (const auto& path : view_.get_selection()->get_selected_rows()) {
        const auto row = *store_->get_iter(path);
        names.push_back(Glib::ustring(row[columns().name]));
    }
    return names;
}

std::string BackupDialog::archive_path(const std::string& name) const {
    // Row names carry no extension; the path joins the backup folder, the name and ".zip" as they
    // stand.
    return backup_folder_ + name + ZIP;
}

void BackupDialog::set_in_use(const std::string& name, bool in_use) {
    for (auto& row : store_->children()) {
        // Every row with that name is marked, not only the first.
        if (Glib::ustring(row[columns().name]) == name) {
            row[columns().in_use] = in_use;
        }
    }
}

// While a restore runs, the commands wait: the next one would work on files that are changing.
void BackupDialog::set_busy(bool busy) {
    busy_ = busy;
    for (const char* id : {"restore_bouquets_button", "restore_all_button", "remove_button"}) {
        widget<Gtk::Widget>(id).set_sensitive(!busy);
    }
    // The popup menu is disabled too, so its items cannot start a second command.
    popup_menu_.set_sensitive(!busy);
}

}  // namespace brenvik::ui
