#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/liststore.h>
#include <gtkmm/revealer.h>
#include <gtkmm/treeview.h>

#include <string>

#include "ui/main/list_context.h"
#include "ui/main/list_drag.h"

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
// panel under it; a few rows, so a plain store. Its rows can be dragged.
class AltList {
public:
    AltList(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, ListDrag& drag);

    static const AltColumns& columns();

    // Shows the alternatives of the record (an "ALT" entry at the fav row `fav_path`); any other
    // record hides the panel.
    void show_entry(const Service& entry, const std::string& fav_path);
    void hide();

    Gtk::TreeView& view() { return view_; }
    // The text naming the selected rows, as a drag carries it; empty when none.
    std::string selection_text() const;

private:
    ListContext& context_;
    Gtk::TreeView& view_;
    Gtk::Revealer& revealer_;
    Glib::RefPtr<Gtk::ListStore> store_;
};

}  // namespace brenvik::ui
