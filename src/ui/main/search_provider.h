#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <string>
#include <vector>

#include "base/main_loop.h"

namespace brenvik::ui {

// The incremental search of one list: the rows whose search columns hold the typed text (without
// regard to case) are selected, and the up and down buttons step through them. It never hides
// rows. The search runs once typing paused for a second.
class SearchProvider {
public:
    // `columns`: the model columns to look in; all text columns when empty.
    SearchProvider(Gtk::TreeView& view, Gtk::Entry& entry, Gtk::Button& down, Gtk::Button& up,
                   Gtk::ToggleButton& toggle, std::vector<int> columns);
    // The search of `view` whose widgets are named "<prefix>_search_entry", "..._search_down_button",
    // "..._search_up_button" and "..._search_button" in the UI file.
    static std::unique_ptr<SearchProvider> create(const Glib::RefPtr<Gtk::Builder>& builder,
                                                  Gtk::TreeView& view, const std::string& prefix,
                                                  std::vector<int> columns);

    // Searches now for `text` (what the delay calls with the entry's text).
    void search(const std::string& text);
    void down();
    void up();
    // The search button: on gives the entry the focus, off empties it, which ends the search.
    void on_search_toggled();
    // Ctrl+F in the list: the search button on (the entry takes the focus).
    void activate();

    const std::vector<Gtk::TreeModel::Path>& matches() const { return matches_; }
    int current() const { return current_; }

private:
    void update_buttons();
    void scroll_to_current();

    Gtk::TreeView& view_;
    Gtk::Entry& entry_;
    Gtk::Button& down_;
    Gtk::Button& up_;
    Gtk::ToggleButton& toggle_;
    std::vector<int> columns_;
    std::vector<Gtk::TreeModel::Path> matches_;
    int current_ = -1;
    Lifeline lifeline_;
    std::unique_ptr<DelayedCall<>> delay_;
};

}  // namespace brenvik::ui
