/*
 * Builds and runs the application. The constructor reads the main window from its builder file,
 * connecting handlers by name, and collects the registered tool page factories; on_startup then
 * attaches menus, actions, accelerators and the profile selection, and on_command_line reads the
 * options before activating. on_shutdown stores the last profile and bouquet, saves the settings,
 * clears the lists, unexports page action groups and ends lifeline_, after which callbacks bound
 * through it do nothing. Widgets are looked up once in build_window and held as raw pointers; the
 * destructor deletes the main window last, after the dialogs and tool pages.
 */
#include "ui/app/application.h"

#include <gdk/gdk.h>
#include <glibmm/exceptionhandler.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutswindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include "base/log.h"
#include "document/backups.h"
#include "ui/main/list_commands.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

const std::vector<std::string> Application::TV_TYPES = {"TV", "TV (HD)", "TV (UHD)", "TV (H264)"};

Glib::RefPtr<Application> Application::create(Gio::ApplicationFlags extra_flags) {
    // The RefPtr takes ownership of the newly made object.
    return Glib::RefPtr<Application>(new Application(extra_flags));
}

// The named ObjectBase gives the class its own GType, which the is-enigma property needs;
// is-enigma starts true.
Application::Application(Gio::ApplicationFlags flags)
    : Glib::ObjectBase("BrenvikApplication"),
      Gtk::Application(APP_ID, Gio::APPLICATION_HANDLES_COMMAND_LINE | flags),
      settings_(Settings::get_instance()),
      is_enigma_(*this, "is-enigma", true) {
    // Command-line handling is on, so these options reach on_command_line instead of opening
    // files.
    add_main_option_entry(Gio::Application::OPTION_TYPE_BOOL, "log", 'l', "");
    add_main_option_entry(Gio::Application::OPTION_TYPE_BOOL, "record", 'r', "");
    add_main_option_entry(Gio::Application::OPTION_TYPE_STRING, "debug", 'd', "");
    signal_shutdown().connect(sigc::mem_fun(*this, &Application::on_shutdown));
    gdk_set_program_class("Brenvik");
    // Copied from the registry; register_page_factory can still replace an entry before its box is
    // realized.
    for (const auto& [box_id, type] : registered_tool_pages()) {
        page_factories_[box_id] = type.factory;
    }
    // Only pages already built are told; a page made later reads the current profile itself.
    signal_profile_changed.connect([this] {
        for (const auto& [box_id, page] : tool_pages_) {
            page->profile_changed();
        }
    });
    build_window();
}

Application::~Application() {
    // The error reporter and exception handler go first, so nothing reports into an object being
    // destroyed; the dialogs and tool pages go while the window they use still exists.
    set_handler_error_reporter({});
    exception_handler_.disconnect();
    backup_dialog_.reset();
    settings_dialog_.reset();
    download_dialog_.reset();
    wait_dialog_.reset();
    tool_pages_.clear();  // their widgets live in the window
    delete main_window_;
}

Handlers Application::handlers() {
    // Each realize signal of a tool page box builds that box's page.
    const auto page_box = [this](const char* box_id) {
        return [this, box_id](const SignalArgs&) { on_page_box_realize(box_id); };
    };
    return {
        {"on_close_app", [this](const SignalArgs& args) { args.set_return(on_close_app()); }},
        {"on_info_bar_close", [this](const SignalArgs&) { on_info_bar_close(); }},
        {"on_profile_changed", [this](const SignalArgs&) { on_profile_changed(); }},
        {"on_main_window_state",
         [this](const SignalArgs& args) {
             // The window-state handler receives the raw event, read as a GdkEventWindowState.
             args.set_return(on_main_window_state(reinterpret_cast<GdkEventWindowState*>(args.event())));
         }},
        {"on_visible_page", [this](const SignalArgs&) { on_visible_page(); }},
        {"on_services_filter_toggled",
         [this](const SignalArgs&) {
             // Filter signals are ignored while lists_ is not set.
             if (lists_) {
                 lists_->services().filter_bar().on_toggled();
             }
         }},
        {"on_filter_changed",
         [this](const SignalArgs&) {
             if (lists_) {
                 lists_->services().filter_bar().on_changed();
             }
         }},
        {"on_filter_type_toggled",
         [this](const SignalArgs& args) {
             if (lists_) {
                 // The toggled type's text is the handler's second argument.
                 lists_->services().filter_bar().on_type_toggled(args.text(1));
             }
         }},
        {"on_filter_satellite_toggled",
         [this](const SignalArgs& args) {
             if (lists_) {
                 lists_->services().filter_bar().on_satellite_toggled(args.text(1));
             }
         }},
        {"on_data_paned_realize", [this](const SignalArgs&) { on_data_paned_realize(); }},
        {"on_satellites_realize", page_box("satellite_box")},
        {"on_picons_realize", page_box("picon_box")},
        {"on_epg_realize", page_box("epg_box")},
        {"on_timers_realize", page_box("timers_box")},
        {"on_recordings_realize", page_box("recordings_box")},
        {"on_ftp_realize", page_box("ftp_box")},
        {"on_control_realize", page_box("control_box")},
        {"on_telnet_relize", page_box("telnet_box")},
    };
}

void Application::build_window() {
    // Handlers connect to the names given in main.glade, so a renamed entry silently leaves its
    // signal unhandled.
    builder_ = get_builder(resources_path() + "main.glade", handlers());
    main_window_ = &get_widget<Gtk::ApplicationWindow>(builder_, "main_window");
    main_window_box_ = &get_widget<Gtk::Box>(builder_, "main_window_box");
    main_paned_ = &get_widget<Gtk::Paned>(builder_, "main_paned");
    data_paned_ = &get_widget<Gtk::Paned>(builder_, "data_paned");
    fav_paned_ = &get_widget<Gtk::Paned>(builder_, "fav_paned");
    stack_ = &get_widget<Gtk::Stack>(builder_, "stack");
    info_bar_ = &get_widget<Gtk::InfoBar>(builder_, "info_bar");
    info_label_ = &get_widget<Gtk::Label>(builder_, "info_label");
    profile_combo_box_ = &get_widget<Gtk::ComboBoxText>(builder_, "profile_combo_box");
    services_load_spinner_ = &get_widget<Gtk::Spinner>(builder_, "services_load_spinner");
    fav_view_ = &get_widget<Gtk::TreeView>(builder_, "fav_tree_view");
    services_view_ = &get_widget<Gtk::TreeView>(builder_, "services_tree_view");
    bouquets_view_ = &get_widget<Gtk::TreeView>(builder_, "bouquets_tree_view");
    save_tool_button_ = &get_widget<Gtk::Widget>(builder_, "save_tool_button");

    // Applied only for two positive integers; normal_size_ starts from it, so a window maximised
    // from the start can still store it again.
    if (const Json size = settings_.get("window_size");
        size.is_array() && size.size() == 2 && size[0].is_number_integer() && size[1].is_number_integer()) {
        const int width = size[0].get<int>();
        const int height = size[1].get<int>();
        if (width > 0 && height > 0) {
            main_window_->resize(width, height);
            normal_size_ = {width, height};
        }
    }
    // Connected before the default handler so every size change is seen.
    main_window_->signal_configure_event().connect(sigc::mem_fun(*this, &Application::on_configure), false);

    wait_dialog_ = std::make_unique<WaitDialog>(*main_window_);
    // Errors from handlers are shown in the info bar, bound through the lifeline so nothing is
    // shown after shutdown.
    set_handler_error_reporter(lifeline_.bind([this](const std::string& text) { show_error_message(text); }));
    // An exception that leaves a signal handler would end the program: it is reported instead.
    exception_handler_ = Glib::add_exception_handler(lifeline_.bind([this] {
        report(std::current_exception(), [this](const std::string& text) { show_error_message(text); });
    }));

    // Pages switch by the stack child's name.
    signal_change_page.connect([this](const std::string& name) { stack_->set_visible_child(name); });

    // Bindings need the widgets found above; build_title_area moves the profile box and toolbar
    // into the title area, and build_lists must precede the key handlers below.
    make_bindings();
    build_title_area();
    build_lists();
    // After the lists' own key handlers, which see the real modifiers: the views' default
    // handling then moves the cursor without replacing the selection.
    for (Gtk::TreeView* view : {services_view_, fav_view_}) {
        view->signal_key_press_event().connect([this](GdkEventKey* event) { return force_ctrl(event); },
                                               false);
    }
    // The page the window opens on is shown without a change of page.
    on_visible_page();

    // Loaded at user priority so it wins over the theme; a missing or broken sheet is logged and
    // the window runs unstyled.
    auto css = Gtk::CssProvider::create();
    try {
        css->load_from_path(resources_path() + "style.css");
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                                   GTK_STYLE_PROVIDER_PRIORITY_USER);
    } catch (const Glib::Error& e) {
        log(std::string("Style sheet not loaded: ") + e.what().raw(), LogLevel::WARNING);
    }
}

void Application::make_bindings() {
    using Glib::Binding;
    const auto widget = [this](const char* id) -> Gtk::Widget& {
        return get_widget<Gtk::Widget>(builder_, id);
    };
    const auto bind = [this](auto source, auto target, Glib::BindingFlags flags = Glib::BINDING_DEFAULT) {
        bindings_.push_back(Binding::bind_property(source, target, flags));
    };

    // The info box and the data paned are shown alternately; the status bar follows the data
    // paned.
    bind(widget("app_info_box").property_visible(), data_paned_->property_visible(),
         Glib::BINDING_INVERT_BOOLEAN);
    bind(data_paned_->property_visible(), widget("status_bar_box").property_visible());
    bind(widget("signal_level_bar").property_visible(),
         widget("play_current_service_button").property_visible());
    bind(widget("signal_level_bar").property_visible(), widget("record_button").property_visible());
    bind(widget("receiver_info_box").property_visible(), widget("http_status_image").property_visible(),
         Glib::BINDING_INVERT_BOOLEAN);
    bind(widget("receiver_info_box").property_visible(), widget("signal_box").property_visible());

    auto& revealer = get_widget<Gtk::Revealer>(builder_, "alt_revealer");
    // The revealer reveals its child whenever it is made visible.
    bind(revealer.property_visible(), revealer.property_reveal_child());

    // While data load, the filter button and box stay insensitive.
    bind(services_load_spinner_->property_active(), widget("filter_services_button").property_sensitive(),
         Glib::BINDING_INVERT_BOOLEAN);
    bind(services_load_spinner_->property_active(), widget("filter_box").property_sensitive(),
         Glib::BINDING_INVERT_BOOLEAN);
    bind(get_widget<Gtk::ToggleButton>(builder_, "srv_search_button").property_active(),
         widget("srv_search_box").property_visible());
    bind(get_widget<Gtk::ToggleButton>(builder_, "fav_search_button").property_active(),
         widget("fav_search_box").property_visible());

    // The Enigma2 lock and hide box shows for Enigma2 profiles, the bouquet one otherwise.
    bind(property_is_enigma(), widget("enigma_lock_hide_box").property_visible());
    bind(property_is_enigma(), widget("bouquet_lock_hide_box").property_visible(),
         Glib::BINDING_INVERT_BOOLEAN);
}

void Application::build_title_area() {
    auto& profiles = *profile_combo_box_;
    auto& toolbar = get_widget<Gtk::Box>(builder_, "toolbar_main_box");
    auto& switcher = get_widget<Gtk::Widget>(builder_, "stack_switcher");
    // In a GNOME session the profile box, toolbar and stack switcher go into a header bar;
    // elsewhere into a box above the main window's content.
    if (is_gnome_session()) {
        header_bar_ = Gtk::make_managed<Gtk::HeaderBar>();
        header_bar_->set_show_close_button(true);
        header_bar_->pack_start(get_widget<Gtk::Widget>(builder_, "file_header_button"));
        header_bar_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL));
        header_bar_->pack_start(profiles);
        header_bar_->pack_start(toolbar);
        header_bar_->set_custom_title(switcher);
        header_bar_->show_all();
        main_window_->set_titlebar(*header_bar_);
        return;
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    box->set_margin_start(6);
    box->set_margin_end(6);
    box->set_margin_top(6);
    box->set_margin_bottom(6);
    box->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(profiles, false, false);
    box->pack_start(toolbar, false, false);
    box->set_center_widget(switcher);
    header_box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    header_box_->get_style_context()->add_class("primary-toolbar");
    header_box_->pack_start(*box, false, false);
    header_box_->show_all();
    // Set once here; the binding below follows later changes of the data paned's visibility.
    header_box_->set_visible(data_paned_->get_visible());
    main_window_box_->pack_start(*header_box_, false, false);
    // Moved to the top of the main window box, above the content already there.
    main_window_box_->reorder_child(*header_box_, 0);
    bindings_.push_back(
        Glib::Binding::bind_property(data_paned_->property_visible(), header_box_->property_visible()));
}

void Application::on_startup() {
    Gtk::Application::on_startup();
    auto menus = get_builder(resources_path() + "app_menu.ui");
    // GNOME gets the view menu on a header bar button and the file menu on the file button; macOS
    // gets an app menu and menu bar; other desktops a menu bar.
    if (is_gnome_session()) {
        auto* button = Gtk::make_managed<Gtk::MenuButton>();
        button->set_menu_model(get_object<Gio::MenuModel>(menus, "view_menu"));
        button->set_image_from_icon_name("open-menu-symbolic");
        button->set_tooltip_text(get_message("View"));
        button->show();
        header_bar_->pack_end(*button);
        get_widget<Gtk::MenuButton>(builder_, "file_header_button")
            .set_menu_model(get_object<Gio::MenuModel>(menus, "file_menu"));
    } else if (IS_DARWIN) {
        set_app_menu(get_object<Gio::MenuModel>(menus, "mac_app_menu"));
        set_menubar(get_object<Gio::MenuModel>(menus, "mac_menu_bar"));
    } else {
        set_menubar(get_object<Gio::MenuModel>(menus, "menu_bar"));
    }
    get_widget<Gtk::MenuButton>(builder_, "iptv_menu_button")
        .set_menu_model(get_object<Gio::MenuModel>(menus, "iptv_menu"));

    auto help = get_builder(resources_path() + "shortcuts.ui");
    // The window keeps it, hides it when closed and adds win.show-help-overlay.
    gtk_application_window_set_help_overlay(main_window_->gobj(),
                                            get_widget<Gtk::ShortcutsWindow>(help, "help_overlay").gobj());

    // The actions must exist before init_profiles can select a profile and open its data.
    init_actions();
    init_page_actions();
    init_appearance();
    name_icon_buttons(*main_window_);
    if (header_bar_) {
        name_icon_buttons(*header_bar_);
    }
    init_profiles();
    // A backup that a killed run left half written goes at the next start (the backups window and
    // every new backup clear their folder too).
    try {
        // Runs as a task with its result ignored; only an error thrown while starting it is
        // logged.
        run_task([folder = settings_.profile_backup_path()] { document::remove_partial_backups(folder); },
                 [](const Result<void>&) {});
    } catch (const Error& e) {
        log(std::string("Backups not checked: ") + e.what(), LogLevel::WARNING);
    }
}

void Application::init_actions() {
    // The IPTV commands follow the IPTV item of the bouquet list's menu.
    auto& iptv_item = get_widget<Gtk::MenuItem>(builder_, "fav_iptv_popup_item");
    for (const char* name :
         {"on_iptv", "on_import_yt_list", "on_import_m3u", "on_export_to_m3u", "on_epg_list_configuration",
          "on_iptv_list_configuration", "on_remove_all_unavailable"}) {
        // Made disabled and without a handler; enabled exactly while the IPTV popup item is
        // sensitive.
        auto action = set_action(name, nullptr, false);
        bindings_.push_back(
            Glib::Binding::bind_property(iptv_item.property_sensitive(), action->property_enabled()));
    }

    // Commands whose parts connect their handlers and enable them.
    for (const char* name : {"on_import_bouquet",
                             "on_import_bouquets",
                             "on_new_configuration",
                             "on_import_from_web",
                             "on_settings",
                             "on_backup_tool_show",
                             "on_hide",
                             "on_locked",
                             "open_data",
                             "on_download_data",
                             "upload_all",
                             "upload_bouquets",
                             "on_data_save",
                             "on_data_save_as",
                             "on_download",
                             "on_data_open",
                             "on_archive_open",
                             "on_edit",
                             "on_playback_close",
                             "on_remove_unused_picons"}) {
        // Created disabled with no handler; the init functions below attach the handlers.
        set_action(name, nullptr, false);
    }
    init_data_actions();
    init_dialog_actions();
    init_transfer_actions();

    set_action("on_about_app", [this] {
        show_dialog_async(DialogType::ABOUT, main_window_, {}, [](const DialogResult&) {});
    });
    set_action("on_close_app", [this] { on_close_app(); });

    // Starts unchecked; on_telnet_show sets the state and shows the box.
    auto telnet = Gio::SimpleAction::create_bool("on_telnet_show", false);
    telnet->signal_change_state().connect(
        [this, telnet](const Glib::VariantBase& value) { on_telnet_show(telnet, value); });
    add_action(telnet);

    auto filter = Gio::SimpleAction::create("filter");
    // A window action, reached as win.filter; it flips the filter button and then tells listeners.
    filter->signal_activate().connect([this](const Glib::VariantBase&) {
        auto& button = get_widget<Gtk::ToggleButton>(builder_, "filter_services_button");
        button.set_active(!button.get_active());
        signal_filter_toggled.emit();
    });
    main_window_->add_action(filter);

    if (!is_gnome_session()) {
        // Menu items use their enabled state; the player panel switches them.
        set_action("hide_menu_bar", nullptr, true);
        set_action("hide_media_bar", nullptr, false);
    }

    const std::vector<std::pair<const char*, const char*>> accels = {
        {"app.on_close_app", "<primary>q"},
        {"app.on_telnet_show", "<primary>t"},
        {"win.filter", "<shift><primary>f"},
        {"app.on_hide", "<primary>h"},
        {"app.on_locked", "<primary>l"},
        {"app.open_data", "<primary>o"},
        {"app.on_download_data", "<primary>d"},
        {"app.upload_all", "<primary>u"},
        {"app.upload_bouquets", "<primary>b"},
        {"app.on_data_save", "<primary>s"},
        {"app.on_edit", "<primary>e"},
        // Ctrl+Z zaps from the fav list: undo takes the keys of the older convention, on a
        // key every layout has.
        {"app.undo", "<alt>BackSpace"},
        {"app.redo", "<shift><alt>BackSpace"},
        {"win.show-help-overlay", "<primary>question"},
    };
    // The pages' keys first: while the focus is inside a page, its command takes a key the
    // window has too (see PageKeys).
    for (const auto& [box_id, type] : registered_tool_pages()) {
        for (const auto& [name, keys] : type.keys.keys) {
            set_accels_for_action(type.keys.group + "." + name,
                                  std::vector<Glib::ustring>(keys.begin(), keys.end()));
        }
    }
    // set_accel_for_action replaces any accelerators an action already has.
    for (const auto& [action, accel] : accels) {
        set_accel_for_action(action, accel);
    }
    // The lists' commands are actions of the lists' views; their keys are declared with them.
    for (const auto& command : list_commands()) {
        if (!command.keys.empty()) {
            std::vector<Glib::ustring> keys;
            for (const auto key : command.keys) {
                keys.emplace_back(std::string(key));
            }
            // Each list command's keys go to the action that action_of names for it; commands
            // without keys are skipped.
            set_accels_for_action(action_of(command), keys);
        }
    }
}

Glib::RefPtr<Gio::SimpleAction> Application::set_action(const std::string& name,
                                                        std::function<void()> handler, bool enabled) {
    auto action = Gio::SimpleAction::create(name);
    if (handler) {
        // guarded runs the handler so that an exception does not leave the signal; without a
        // handler, activating the action does nothing.
        action->signal_activate().connect([this, handler](const Glib::VariantBase&) { guarded(handler); });
    }
    action->set_enabled(enabled);
    add_action(action);
    return action;
}

bool Application::force_ctrl(GdkEventKey* event) {
    // Every key state except Shift alone gets MOD_MASK added: a plain arrow key (state 0) arrives
    // as MOD_MASK plus arrow, while Shift plus arrow is left as it is.
    if (event->state != GDK_SHIFT_MASK) {
        event->state = static_cast<GdkModifierType>(event->state | MOD_MASK);
    }
    // False lets the view's default handling see the changed event.
    return false;
}

int Application::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
    auto options = command_line->get_options_dict();
    bool flag = false;
    // lookup_value returns false for an option not given, so flag is read only when present.
    if (options->lookup_value("log", flag) && flag) {
        init_logger();
    }
    flag = false;
    if (options->lookup_value("record", flag) && flag) {
        log("Starting record of current stream...");
        log("Not implemented yet!");
    }
    Glib::ustring debug;
    if (options->lookup_value("debug", debug)) {
        // Any value but on or off ends with status 1, before the window is activated.
        if (debug != "on" && debug != "off") {
            log("No valid [on, off] arguments for -d found!");
            return 1;
        }
        settings_.set_debug_mode(debug == "on");
        log("Debug mode is " + debug.raw() + ".");
        try {
            // Written at once so the mode holds at the next start too; a failed save is only
            // logged.
            settings_.save();
        } catch (const Error& e) {
            log(e.what());
        }
    }
    activate();
    return 0;
}

void Application::on_activate() {
    // Adding the window ties the application's lifetime to it.
    add_window(*main_window_);
    main_window_->present();
}

void Application::on_shutdown() {
    // Windows of their own go with the application, also where the process goes on.
    backup_dialog_.reset();
    settings_dialog_.reset();
    download_dialog_.reset();
    // Stored only when the last session is restored; an empty bouquet name becomes null, which
    // init_profiles treats as no bouquet.
    if (settings_.load_last_config()) {
        Json last = Json::object();
        last["last_profile"] = settings_.current_profile();
        last["last_bouquet"] = current_bouquet_name_.empty() ? Json() : Json(current_bouquet_name_);
        settings_.add("last_config", last);
    }
    try {
        // A failed save is logged; shutdown goes on.
        settings_.save();
    } catch (const Error& e) {
        log(std::string("Settings not saved: ") + e.what());
    }
    // Nothing is drawn from the lists once the application has ended, even where the process
    // goes on (an application run again in the same process, as tests do). The window is not
    // hidden here: the events of hiding it would reach it after its settings are gone.
    lists_->clear();
    if (auto connection = get_dbus_connection()) {
        // Unexports each group export_page_actions exported, then forgets the ids.
        for (const guint id : page_exports_) {
            connection->unexport_action_group(id);
        }
    }
    page_exports_.clear();
    // Work the application scheduled for later (a title update, an answer of a worker) does not
    // run once it has ended: it would read settings that may be gone by then.
    lifeline_.end();
}

void Application::open_data(const std::optional<std::string>& path, std::function<void()> done) {
    lists_->open_data(path, std::move(done));
}

}  // namespace brenvik::ui
