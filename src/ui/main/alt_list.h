#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/liststore.h>
#include <gtkmm/revealer.h>
#include <gtkmm/treeview.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/main/list_controller.h"

namespace brenvik::ui {

// The typed columns of the alternatives list (the alternatives columns of Column, in order).
class AltColumns : public Gtk::TreeModelColumnRecord {
public:
    AltColumns() {
        add(num);
        add(picon);
        add(service);
        add(type);
        add(pos);
        add(fav_id);
        add(alt_id);
        add(fav_path);
    }
    Gtk::TreeModelColumn<int> num;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> picon;
    Gtk::TreeModelColumn<Glib::ustring> service;
    Gtk::TreeModelColumn<Glib::ustring> type;
    Gtk::TreeModelColumn<Glib::ustring> pos;
    Gtk::TreeModelColumn<Glib::ustring> fav_id;
    Gtk::TreeModelColumn<Glib::ustring> alt_id;
    Gtk::TreeModelColumn<Glib::ustring> fav_path;
};

// The alternatives of the alternatives entry the user activated in the fav list, shown in the
// panel under it; a few rows, so a plain store, one row for each alternative in the entry's
// order. A controller of its own: its commands ("alt.remove"), its menu, and drops of services
// and fav rows (added) and of its own rows (moved).
//
// The entry is held by its bouquet and its record, never by a row path: the fav list may be
// sorted or edited while the panel shows, and every command finds the entry's place anew.
class AltList : public ListController {
public:
    AltList(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder);

    static const AltColumns& columns();

    // Shows the alternatives of the alternatives entry of the bouquet `key` whose record is
    // `entry`; anything else hides the panel.
    void show_entry(const std::string& key, document::RecordId entry);
    void hide();
    bool shown() const { return !key_.empty(); }
    // Shows the entry again after an edit that names its bouquet, or hides the panel when the
    // entry is gone (or is an alternatives entry no more).
    void changed(const document::Change& change);

    // The commands and drops; each acts on the entry shown, a refused edit shown as an error.
    void remove_selected();
    // Services of records (services, streams) appended as alternatives; whether any was.
    bool add_records(const std::vector<document::RecordId>& ids);
    // The rows moved before the row `before`, to the end without one; whether they moved.
    bool move_rows(const std::vector<size_t>& rows, std::optional<size_t> before);

private:
    // The place of the entry shown in its bouquet now; none when it is gone.
    std::optional<size_t> entry_position() const;
    void fill();
    std::vector<size_t> selected_rows() const;
    void select_rows(const std::vector<size_t>& rows);

    Gtk::Revealer& revealer_;
    Glib::RefPtr<Gtk::ListStore> store_;
    // The entry shown: its bouquet and its record; empty when none.
    std::string key_;
    document::RecordId entry_ = document::NO_RECORD;
};

}  // namespace brenvik::ui
