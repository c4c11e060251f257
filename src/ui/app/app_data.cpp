#include <gtkmm/filefilter.h>
#include <gtkmm/revealer.h>

#include <filesystem>

#include "base/log.h"
#include "ui/app/application.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

void Application::build_lists() {
    picons_ = std::make_unique<PiconCache>(settings_);
    list_context_ = std::make_unique<ListContext>(ListContext{
        settings_,
        *main_window_,
        [this]() -> const document::Document* { return lists_ ? lists_->document() : nullptr; },
        [this](const std::string& text) { show_error_message(text); },
        [this](const std::string& text, Gtk::MessageType type) { show_info_message(text, type); },
        *picons_,
        look_,
    });
    MainLists::Frame frame;
    frame.storage.load_started = [this] {
        profile_combo_box_->set_sensitive(false);
        get_widget<Gtk::Revealer>(builder_, "alt_revealer").set_visible(false);
        services_load_spinner_->start();
        wait_dialog_->show();
    };
    frame.storage.load_finished = [this] {
        profile_combo_box_->set_sensitive(true);
        services_load_spinner_->stop();
        wait_dialog_->hide();
        signal_data_load_done.emit(settings_.current_profile());
    };
    frame.storage.data_shown = [this] {
        get_widget<Gtk::Widget>(builder_, "app_info_box").set_visible(false);
    };
    frame.bouquet_shown = [this](const std::string& name) { current_bouquet_name_ = name; };
    frame.storage.save_started = [this] { save_tool_button_->set_sensitive(false); };
    frame.storage.save_finished = [this] { save_tool_button_->set_sensitive(true); };
    frame.open_dropped = [this](const std::string& path) {
        with_data_saved(lifeline_.bind([this, path] { open_data(path); }));
    };
    lists_ = std::make_unique<MainLists>(*list_context_, builder_, std::move(frame));
}

// The data commands connect to the actions the menus and accelerators already name.
void Application::init_data_actions() {
    const auto connect = [this](const char* name, std::function<void()> handler) {
        connect_action(name, std::move(handler));
    };
    connect("open_data", [this] { with_data_saved(lifeline_.bind([this] { open_data(); })); });
    connect("on_edit", [this] {
        if (page_ == Page::SERVICES) {
            lists_->edit_focused();
        }
    });
    connect("on_locked", [this] {
        if (page_ == Page::SERVICES) {
            lists_->toggle_focused(Flag::LOCK);
        }
    });
    connect("on_hide", [this] {
        if (page_ == Page::SERVICES) {
            lists_->toggle_focused(Flag::HIDE);
        }
    });
    connect("on_remove_unused_picons", [this] { lists_->remove_unused_picons(); });

    // Undo and redo act on the lists' edits, from the lists' page.
    const auto on_lists_page = [this](void (MainLists::*command)()) {
        return [this, command] {
            if (page_ == Page::SERVICES) {
                (lists_.get()->*command)();
            }
        };
    };
    auto undo = set_action("undo", on_lists_page(&MainLists::undo), false);
    auto redo = set_action("redo", on_lists_page(&MainLists::redo), false);
    lists_->set_history_changed([this, undo, redo] {
        undo->set_enabled(lists_->can_undo());
        redo->set_enabled(lists_->can_redo());
    });
    connect("on_data_open", [this] {
        if (page_ != Page::SERVICES && page_ != Page::INFO) {
            if (ToolPage* page = visible_tool_page()) {
                page->open();
            }
            return;
        }
        DialogOptions options;
        options.settings = &settings_;
        options.title = get_message("Open folder");
        open_chosen(options);
    });
    connect("on_archive_open", [this] {
        auto filter = Gtk::FileFilter::create();
        filter->set_name("*.zip, *.gz files");
        filter->add_pattern("*.zip");
        filter->add_pattern("*.gz");
        DialogOptions options;
        options.settings = &settings_;
        options.title = get_message("Open archive");
        options.action = Gtk::FILE_CHOOSER_ACTION_OPEN;
        options.file_filter = filter;
        open_chosen(options);
    });
    // A tool page (the satellites page) saves its own file; other pages have nothing to save.
    connect("on_data_save", [this] {
        if (page_ == Page::SERVICES) {
            on_services_save();
        } else if (ToolPage* page = visible_tool_page()) {
            page->save();
        }
    });
    connect("on_data_save_as", [this] {
        if (page_ == Page::SERVICES) {
            on_services_save_as();
        } else if (ToolPage* page = visible_tool_page()) {
            page->save_as();
        }
    });
    connect("on_new_configuration", [this] {
        ask_async(main_window_, {}, lifeline_.bind([this](bool yes) {
            if (!yes) {
                return;
            }
            with_data_saved(lifeline_.bind([this] {
                get_widget<Gtk::Widget>(builder_, "app_info_box").set_visible(false);
                lists_->new_configuration();
            }));
        }));
    });
}

// Opens the folder or archive the chooser gives, once unsaved edits are saved or given up.
void Application::open_chosen(const DialogOptions& options) {
    show_dialog_async(
        DialogType::CHOOSER, main_window_, options, lifeline_.bind([this](const DialogResult& chosen) {
            if (chosen.response == Gtk::RESPONSE_ACCEPT && chosen.text) {
                with_data_saved(lifeline_.bind([this, path = *chosen.text] { open_data(path); }));
            }
        }));
}

void Application::on_services_save() {
    if (get_widget<Gtk::Widget>(builder_, "app_info_box").get_visible()) {
        return;  // no lists shown
    }
    if (lists_->bouquets().model()->children().empty()) {
        show_error_message("No data to save!");
        return;
    }
    // The save writes whatever the lists hold when the answer comes.
    ask_async(main_window_, {}, lifeline_.bind([this](bool yes) {
        if (yes) {
            lists_->save();
        }
    }));
}

void Application::on_services_save_as() {
    if (lists_->bouquets().model()->children().empty()) {
        show_error_message("No data to save!");
        return;
    }
    DialogOptions options;
    options.settings = &settings_;
    options.title = get_message("Save as");
    options.action = Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER;
    options.create_folders = true;
    show_dialog_async(
        DialogType::CHOOSER, main_window_, options, lifeline_.bind([this](const DialogResult& chosen) {
            if (chosen.response != Gtk::RESPONSE_ACCEPT || !chosen.text) {
                return;
            }
            const std::string folder = *chosen.text;
            const auto save = lifeline_.bind([this, folder] {
                lists_->save(folder, lifeline_.bind([this](bool saved) {
                    if (saved) {
                        show_message_async(DialogType::INFO, main_window_, get_message("Done!"));
                    }
                }));
            });
            std::error_code error;
            if (std::filesystem::is_empty(folder, error) || error) {
                save();
                return;
            }
            ask_async(main_window_,
                      get_message("The selected folder already contains files!") + "\n\n\t\t" +
                          get_message("Are you sure?"),
                      [save](bool yes) {
                          if (yes) {
                              save();
                          }
                      });
        }));
}

// Every command that replaces the lists' document or the files they were read from comes here
// first: nothing unsaved, or the user gives the edits up, and `then` runs; the user asks for a
// save, and `then` follows once it succeeded; the user cancels (also with Escape or by closing
// the question), or the save fails, and `otherwise` runs instead.
void Application::with_data_saved(std::function<void()> then, std::function<void()> otherwise,
                                  const std::string& question) {
    if (!lists_->has_unsaved_changes()) {
        then();
        return;
    }
    const auto keep = [otherwise] {
        if (otherwise) {
            otherwise();
        }
    };
    ask_about_unsaved(main_window_, question,
                      lifeline_.bind([this, then = std::move(then), keep](UnsavedAnswer answer) {
                          switch (answer) {
                              case UnsavedAnswer::DISCARD:
                                  then();
                                  return;
                              case UnsavedAnswer::CANCEL:
                                  keep();
                                  return;
                              case UnsavedAnswer::SAVE:
                                  lists_->save(std::nullopt, [then, keep](bool saved) {
                                      if (saved) {
                                          then();
                                      } else {
                                          keep();
                                      }
                                  });
                          }
                      }));
}

void Application::connect_action(const char* name, std::function<void()> handler) {
    auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(lookup_action(name));
    if (!action) {
        // The menus and keys name every action made at start-up: a part connecting another one
        // is a fault of the program, found by any test that starts the window.
        throw std::logic_error(std::string("No action ") + name);
    }
    action->signal_activate().connect([this, handler](const Glib::VariantBase&) { guarded(handler); });
    action->set_enabled(true);
}

// A handler's failure reaches the user: a project error in the info bar, anything else logged
// and reported as an error.
void Application::guarded(const std::function<void()>& handler) {
    guard(handler, [this](const std::string& text) { show_error_message(text); });
}

}  // namespace brenvik::ui
