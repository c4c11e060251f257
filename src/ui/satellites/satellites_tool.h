#pragma once

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "document/satellite_list.h"
#include "ui/builder.h"
#include "ui/satellites/satellite_dialog.h"
#include "ui/satellites/transponder_dialog.h"
#include "ui/tool_page.h"

namespace brenvik::ui {

struct SatelliteColumns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::ustring> flags;
    Gtk::TreeModelColumn<Glib::ustring> position;
    SatelliteColumns() { add(name), add(flags), add(position); }
};

struct TransponderColumns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> frequency;
    Gtk::TreeModelColumn<Glib::ustring> symbol_rate;
    Gtk::TreeModelColumn<Glib::ustring> polarization;
    Gtk::TreeModelColumn<Glib::ustring> fec_inner;
    Gtk::TreeModelColumn<Glib::ustring> system;
    Gtk::TreeModelColumn<Glib::ustring> modulation;
    Gtk::TreeModelColumn<Glib::ustring> pls_mode;
    Gtk::TreeModelColumn<Glib::ustring> pls_code;
    Gtk::TreeModelColumn<Glib::ustring> is_id;
    TransponderColumns() {
        add(frequency), add(symbol_rate), add(polarization), add(fec_inner), add(system), add(modulation);
        add(pls_mode), add(pls_code), add(is_id);
    }
};

// The satellites page: the profile's satellites.xml as a list of satellites beside the
// transponders of the one under the cursor. What it edits is a document::SatelliteList; the two
// stores show it row for row (a satellite row's index is its index in the list, a transponder
// row's index its index in the current satellite's transponders).
//
// The list is read off the main loop when the page is made, on a profile change and on Open, and
// written (atomically) to the profile's satellites.xml on Save. Edits not yet saved are asked
// about before a profile change, an Open or the window's close drops them; they then go to the
// file of the profile they were read for.
class SatellitesTool : public BuiltPage {
public:
    static std::unique_ptr<ToolPage> create(const PageContext& context);
    // The keys of the page's commands, declared with the window's.
    static PageKeys keys();
    ~SatellitesTool() override;

    void profile_changed() override;
    void open() override { on_open(); }
    void save() override { on_save(); }
    void save_as() override;
    void before_close(std::function<void()> then) override { with_changes_saved(std::move(then)); }

    // Loads the list from `path`, or from the profile's satellites.xml.
    void load_satellites_list(const std::optional<std::string>& path = std::nullopt);
    const document::SatelliteList& list() const { return list_; }
    bool is_busy() const { return loading_ || saving_; }

private:
    explicit SatellitesTool(const PageContext& context);
    static Handlers handlers(SatellitesTool& self);
    void init_actions();
    static const SatelliteColumns& satellite_columns();
    static const TransponderColumns& transponder_columns();

    void on_open();
    void on_save();
    // Writes the list to the file it was read for; `done` learns whether it was written.
    void write(std::function<void(bool)> done);
    void with_changes_saved(std::function<void()> then);
    std::string profile_file() const;
    std::string skipped_message() const;

    // The stores from the list.
    void fill_satellites();
    void set_satellite_row(const Gtk::TreeModel::Row& row, const Satellite& satellite);
    void fill_transponders();
    void set_transponder_row(const Gtk::TreeModel::Row& row, const Transponder& transponder);

    // Commands (the popup menus, the tool bar, the keys and the page's actions).
    void on_satellite_selection();
    void on_edit(Gtk::TreeView& view);
    void on_satellite(std::optional<size_t> edited);
    void on_transponder(std::optional<size_t> edited);
    void on_remove(Gtk::TreeView& view);
    void move(document::Move move);
    bool on_button_press(Gtk::TreeView& view, Gtk::Menu& menu, GdkEventButton* event);
    bool on_key_press(Gtk::TreeView& view, GdkEventKey* event);
    // The list that has the keyboard focus; none when the focus is elsewhere.
    Gtk::TreeView* focused_view();
    static const std::vector<PageCommand<SatellitesTool>>& commands();

    std::vector<size_t> selected(Gtk::TreeView& view) const;
    void select(Gtk::TreeView& view, const std::vector<size_t>& rows);
    // Only one satellite selected: its index; otherwise the user is told why and nothing.
    std::optional<size_t> one_satellite();
    // An edit of the list; a refusal reaches the user and changes nothing.
    void edit(const std::function<void()>& change);
    void show_message(const std::string& text);

    Glib::RefPtr<Gtk::ListStore> satellite_store_;
    Glib::RefPtr<Gtk::ListStore> transponder_store_;
    Gtk::TreeView& satellite_view_;
    Gtk::TreeView& transponder_view_;
    Gtk::Menu& satellite_menu_;
    Gtk::Menu& transponder_menu_;

    document::SatelliteList list_;
    // The satellite whose transponders are shown.
    std::optional<size_t> current_;
    // The file a save writes: the satellites.xml of the profile the list was read for.
    std::string target_;
    // The last read failed: there is nothing to save until the user adds something.
    bool read_failed_ = false;
    // Transponders of the file the reader could not take (unknown codes): a save leaves them out.
    size_t skipped_ = 0;
    bool loading_ = false;
    // Reads started; only the last one's list is shown.
    unsigned loads_ = 0;
    bool saving_ = false;
    // The satellite or transponder dialog open, one at a time.
    WindowSlot<BuiltWindow> dialog_;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
