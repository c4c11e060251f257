#pragma once

#include <gtkmm/treeview.h>

#include <set>
#include <string>
#include <vector>

#include "ui/list/rows_model.h"
#include "ui/main/list_context.h"

namespace brenvik::ui {

// The entries of the bouquet shown, in bouquet order: one row per entry, also for an entry whose
// service the services file lacks (shown with the missing mark and its own text, so the user can
// see and delete it). Items are entry positions in the bouquet, so a row always names the entry
// the user chose.
class FavList {
public:
    FavList(ListContext& context, Gtk::TreeView& view);

    static std::vector<GType> column_types();

    // Shows the entries of the bouquet of `key`; an unknown key shows none.
    void show_bouquet(const std::string& key);
    // Shows the bouquet again after an edit of its entries, scrolled where it was.
    void refresh();
    void clear();
    void redraw();

    // Entries showing one of these names get the colour of new services (when the lists use
    // colours), until another bouquet is shown.
    void mark_names(std::set<std::string> names);

    const std::string& bouquet_key() const { return key_; }
    // The running number of an entry: services count, markers, spaces and alternatives do not.
    int number(size_t entry) const { return entry < numbers_.size() ? numbers_[entry] : 0; }

    RowsModel& model() { return model_; }
    Gtk::TreeView& view() { return view_; }

private:
    size_t count_entries(const std::string& key);
    void value(RowsModel::Item item, int column, GValue* value) const;

    ListContext& context_;
    Gtk::TreeView& view_;
    RowsModel model_;
    std::string key_;
    const document::DocBouquet* bouquet_ = nullptr;
    std::vector<int> numbers_;
    std::set<std::string> marked_;
};

}  // namespace brenvik::ui
