#pragma once

#include <giomm/simpleaction.h>
#include <glibmm/binding.h>
#include <glibmm/property.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/treeview.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "net/transfer.h"
#include "settings/settings.h"
#include "ui/backup/backup_dialog.h"
#include "ui/builder.h"
#include "ui/dialogs.h"
#include "ui/download/download_dialog.h"
#include "ui/download/transfer_slot.h"
#include "ui/enums.h"
#include "ui/main/list_context.h"
#include "ui/main/main_lists.h"
#include "ui/settings/settings_dialog.h"
#include "ui/tool_page.h"

namespace brenvik::ui {

// The GTK application: owns the main window, its actions and the signals through which the
// window's parts and the tool pages talk to each other. Split by concern over several files:
// application.cpp (construction, start-up, command line), app_profiles.cpp (profiles and title),
// app_pages.cpp (stack pages and tool pages), app_window.cpp (info bar, geometry, closing),
// app_dialogs.cpp (the windows of their own that the menus open), app_transfer.cpp (transfers to
// and from the receiver).
class Application : public Gtk::Application {
public:
    static constexpr const char* APP_ID = "org.brenvik.Brenvik";
    // Service types the services list counts as television.
    static const std::vector<std::string> TV_TYPES;

    // Extra flags for tests (a non-unique instance needs no session bus).
    static Glib::RefPtr<Application> create(Gio::ApplicationFlags extra_flags = Gio::APPLICATION_FLAGS_NONE);
    ~Application() override;

    // The custom signals.
    sigc::signal<void()> signal_profile_changed;
    // The fav list emits these when a row is activated and on a double click: the player panel,
    // the EPG page and zapping, still to come, listen to them.
    sigc::signal<void(std::string)> signal_fav_changed;
    sigc::signal<void(FavClickMode)> signal_fav_clicked;
    sigc::signal<void(Page)> signal_page_changed;
    sigc::signal<void(std::string)> signal_change_page;
    // Emitted by the loading of the lists; the last bouquet is reopened on it.
    sigc::signal<void(std::string)> signal_data_load_done;
    sigc::signal<void()> signal_filter_toggled;

    Glib::PropertyProxy<bool> property_is_enigma() { return is_enigma_.get_proxy(); }
    bool is_enigma() const { return is_enigma_.get_value(); }

    Gtk::ApplicationWindow& app_window() { return *main_window_; }
    Settings& app_settings() { return settings_; }
    WaitDialog& wait_dialog() { return *wait_dialog_; }
    Page page() const { return page_; }
    Gtk::TreeView& fav_view() { return *fav_view_; }
    const Glib::RefPtr<Gtk::Builder>& builder() const { return builder_; }

    // Messages in the info bar, translated; scheduled on the main loop.
    void show_error_message(const std::string& text);
    void show_info_message(const std::string& text, Gtk::MessageType type = Gtk::MESSAGE_INFO);

    // A plain application action with a handler; tool pages register theirs with it. Without a
    // handler the action exists (menus and accelerators name it) but stays disabled until the part
    // that owns it connects one.
    Glib::RefPtr<Gio::SimpleAction> set_action(const std::string& name, std::function<void()> handler,
                                               bool enabled = true);

    // Adds the command modifier to a list's key event unless only Shift is held, so that the
    // arrow keys move the cursor without replacing the selection.
    bool force_ctrl(GdkEventKey* event);

    // Tool pages are made the first time their page box is realised, by the factory registered
    // for that box (register_tool_page; this replaces one for this window only).
    void register_page_factory(const std::string& box_id, ToolPageFactory factory);
    ToolPage* tool_page(const std::string& box_id) const;
    // Offers a page's action group over D-Bus below the application's path.
    void export_page_actions(const std::string& group, const Glib::RefPtr<Gio::ActionGroup>& actions);

    // Opens a folder or an archive (default: the current profile's data folder) in the lists;
    // `done` runs after a successful load.
    void open_data(const std::optional<std::string>& path = std::nullopt,
                   std::function<void()> done = nullptr);
    MainLists& lists() { return *lists_; }

    void init_profiles();

    // Font and colours of the lists from the settings; in update mode (after the settings dialog)
    // rows already coloured take the new colours.
    void init_appearance(bool update = false);
    bool use_colors() const { return look_.use_colors; }
    const std::optional<Gdk::RGBA>& new_color() const { return look_.new_color; }
    const std::optional<Gdk::RGBA>& extra_color() const { return look_.extra_color; }
    // The lists draw their picons at this size.
    int picons_size() const { return look_.picon_size; }

protected:
    explicit Application(Gio::ApplicationFlags flags);

    void on_startup() override;
    void on_activate() override;
    int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) override;

private:
    Handlers handlers();
    void build_window();
    void make_bindings();
    void build_title_area();
    void init_actions();
    void init_data_actions();
    // Saving (app_data.cpp).
    void on_services_save();
    void on_services_save_as();
    void open_chosen(const DialogOptions& options);
    // Runs `then` once nothing unsaved is left to lose: at once when nothing changed or the user
    // discards the edits, after a successful save when the user asks for one; `otherwise` when
    // the user cancels or the save fails. `question` replaces the usual one.
    void with_data_saved(std::function<void()> then, std::function<void()> otherwise = nullptr,
                         const std::string& question = {});
    void init_dialog_actions();
    void on_settings_applied();
    // Transfers (app_transfer.cpp).
    void init_transfer_actions();
    net::Report transfer_report();
    std::string download_question() const;
    void quick_download();
    void quick_upload(net::DownloadType type);
    DownloadDialog::Frame download_frame();
    // Connects a handler to an action that init_actions made disabled, and enables it.
    void connect_action(const char* name, std::function<void()> handler);
    void guarded(const std::function<void()>& handler);
    void build_lists();
    void init_page_actions();
    void on_shutdown();

    // Profiles and title (app_profiles.cpp).
    void on_profile_changed();
    void set_profile(const std::string& name);
    void update_title();
    void reopen_last_bouquet(const std::string& profile);

    // Pages (app_pages.cpp).
    void on_visible_page();
    void on_page_box_realize(const std::string& box_id);
    void update_page_visibility();
    void on_page_toggled(const Glib::RefPtr<Gio::SimpleAction>& action, const Glib::VariantBase& value,
                         const std::string& key, const std::string& box_id);
    void on_telnet_show(const Glib::RefPtr<Gio::SimpleAction>& action, const Glib::VariantBase& value);
    void on_data_paned_realize();
    // The tool page of the visible stack child, when it has one.
    ToolPage* visible_tool_page() const;
    // Runs `then` once no tool page has unsaved edits left to lose, asking each in turn.
    void with_pages_saved(std::function<void()> then);

    // Window (app_window.cpp).
    void on_info_bar_close();
    bool on_main_window_state(GdkEventWindowState* event);
    bool on_configure(GdkEventConfigure* event);
    bool on_close_app();
    void store_window_size(int width, int height);

    Settings& settings_;
    Glib::Property<bool> is_enigma_;
    SettingsType s_type_ = SettingsType::ENIGMA_2;
    // The profile box is being put back after a cancelled change: its signal changes nothing.
    bool reverting_profile_ = false;
    Page page_ = Page::INFO;
    const std::set<Page> fav_pages_ = {Page::SERVICES, Page::PICONS, Page::EPG, Page::TIMERS};

    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::ApplicationWindow* main_window_ = nullptr;
    Gtk::Box* main_window_box_ = nullptr;
    Gtk::Paned* main_paned_ = nullptr;
    Gtk::Paned* data_paned_ = nullptr;
    Gtk::Paned* fav_paned_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::InfoBar* info_bar_ = nullptr;
    Gtk::Label* info_label_ = nullptr;
    Gtk::ComboBoxText* profile_combo_box_ = nullptr;
    Gtk::Spinner* services_load_spinner_ = nullptr;
    Gtk::TreeView* fav_view_ = nullptr;
    Gtk::TreeView* services_view_ = nullptr;
    Gtk::TreeView* bouquets_view_ = nullptr;
    Gtk::Widget* save_tool_button_ = nullptr;
    Gtk::HeaderBar* header_bar_ = nullptr;
    Gtk::Box* header_box_ = nullptr;
    std::unique_ptr<WaitDialog> wait_dialog_;
    std::vector<Glib::RefPtr<Glib::Binding>> bindings_;

    // Stack page boxes by page, for the visibility switches.
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> page_actions_;
    std::map<std::string, ToolPageFactory> page_factories_;
    std::unique_ptr<PageContext> page_context_;
    std::map<std::string, std::unique_ptr<ToolPage>> tool_pages_;
    // The pages' action groups offered over D-Bus, by export id.
    std::vector<guint> page_exports_;

    // Appearance of the lists (app_appearance.cpp).
    void apply_list_font(const std::string& font);
    std::optional<std::string> current_font_;
    Glib::RefPtr<Gtk::CssProvider> list_font_css_;
    ListLook look_;

    // Windows of their own, one of each at a time (app_dialogs.cpp).
    WindowSlot<BackupDialog> backup_dialog_;
    WindowSlot<SettingsDialog> settings_dialog_;
    WindowSlot<DownloadDialog> download_dialog_;
    // Shared with the transfers' workers, whose end gives it back after the window went.
    std::shared_ptr<TransferSlot> transfers_ = std::make_shared<TransferSlot>();

    // The lists (app_data.cpp).
    std::unique_ptr<PiconCache> picons_;
    std::unique_ptr<ListContext> list_context_;
    std::unique_ptr<MainLists> lists_;
    std::string current_bouquet_name_;
    sigc::connection last_bouquet_connection_;
    std::optional<std::pair<int, int>> normal_size_;
    bool quitting_ = false;
    sigc::connection exception_handler_;
    Lifeline lifeline_;
};

// The entry point: reads the settings (showing why when they cannot be used), then runs the
// application with the process arguments. Returns the exit status.
int start_app(int argc, char** argv);

}  // namespace brenvik::ui
