/*
 * Drives the services filter bar: its button, text entry, free-only switch and two toggle lists
 * become a document::ServiceFilter that is handed to ServicesList::set_filter. The chosen types
 * and positions live in the two ToggleList members, and fill_toggles copies them into the
 * builder's list stores after each change. Edits reach on_changed, which restarts a delayed call
 * to refilter. Opening or closing the bar resets it to defaults and re-filters at once, and
 * resetting_ makes on_changed ignore the signals raised by that reset.
 */
#include "ui/main/services_filter_bar.h"

#include "ui/builder.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// How long typing must pause before the list is filtered again.
constexpr double FILTER_DELAY_SECONDS = 2.0;

// Reads column 0 of every row, in store order. The constructor takes the builder's first rows as
// the starting names, and set_default reads the type store again.
std::vector<std::string> store_names(Gtk::ListStore& store) {
    std::vector<std::string> names;
    for (const auto& row : store.children()) {
        Glib::ustring name;
        row.get_value(0, name);
        names.push_back(name);
    }
    return names;
}

// Gives a row index only when the whole path string is a decimal number. "3" gives 3, but "3:1"
// stops after one character and gives none. An empty or non-numeric path makes std::stoul throw,
// which also gives none.
std::optional<size_t> row_of_path(const std::string& path) {
    try {
        size_t used = 0;
        const unsigned long row = std::stoul(path, &used);
        if (used == path.size()) {
            return row;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

ServicesFilterBar::ServicesFilterBar(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder,
                                     ServicesList& list, std::function<void()> closed)
    : context_(context),
      list_(list),
      closed_(std::move(closed)),
      button_(get_widget<Gtk::ToggleButton>(builder, "filter_services_button")),
      box_(get_widget<Gtk::Widget>(builder, "filter_box")),
      entry_(get_widget<Gtk::Entry>(builder, "filter_entry")),
      only_free_(get_widget<Gtk::ToggleButton>(builder, "filter_only_free_button")),
      types_store_(get_object<Gtk::ListStore>(builder, "filter_types_list_store")),
      positions_store_(get_object<Gtk::ListStore>(builder, "filter_sat_pos_list_store")),
      types_(store_names(*types_store_.operator->())),
      positions_(store_names(*positions_store_.operator->())) {
    // on_changed triggers this call, and it does nothing until the call is set.
    delay_ = run_with_delay<>(lifeline_.bind([this] { refilter(); }), FILTER_DELAY_SECONDS);
}

// Makes the store match the list row for row: extra rows are erased from the end, missing ones are
// appended, and every row gets its name (column 0) and state (column 1). A store of 5 rows with 3
// toggles loses rows 4 and 3, and then rows 0 to 2 are rewritten.
void ServicesFilterBar::fill_toggles(Gtk::ListStore& store, const document::ToggleList& toggles) {
    while (store.children().size() > toggles.size()) {
        store.erase(std::prev(store.children().end()));
    }
    size_t row = 0;
    for (auto it = store.children().begin(); row < toggles.size(); ++row) {
        if (it == store.children().end()) {
            it = store.append();
        }
        it->set_value(0, Glib::ustring(toggles.name(row)));
        it->set_value(1, toggles.active(row));
        ++it;
    }
}

// The first position name is kept as the entry for all positions, or the translated "All
// positions" when there is none yet. The other names come from `prepared`, else from the current
// document, else nowhere.
void ServicesFilterBar::set_default(const std::vector<std::string>* prepared) {
    resetting_ = true;
    entry_.set_text("");
    only_free_.set_active(false);
    resetting_ = false;
    types_ = document::ToggleList(store_names(*types_store_.operator->()));
    std::vector<std::string> positions{positions_.size() ? positions_.name(0)
                                                         : std::string(get_message("All positions"))};
    if (prepared) {
        positions.insert(positions.end(), prepared->begin(), prepared->end());
    } else if (const auto* document = context_.document()) {
        for (auto& position : document::filter_positions(*document)) {
            positions.push_back(std::move(position));
        }
    }
    positions_ = document::ToggleList(std::move(positions));
    fill_toggles(*types_store_.operator->(), types_);
    fill_toggles(*positions_store_.operator->(), positions_);
}

// Opening and closing both reset the bar, so a reopened bar keeps no old text or toggles. refilter
// then applies the fresh filter, or drops the list's filter when the bar is closed.
void ServicesFilterBar::on_toggled() {
    const bool on = button_.get_active();
    set_default();
    box_.set_visible(on);
    if (on) {
        entry_.grab_focus();
    }
    refilter();
}

void ServicesFilterBar::on_changed() {
    if (resetting_ || !delay_) {
        return;
    }
    (*delay_)();
}

// A path that is not a single in-range row is ignored. The store is refilled from types_, so the
// two stay equal.
void ServicesFilterBar::on_type_toggled(const std::string& path) {
    if (const auto row = row_of_path(path); row && *row < types_.size()) {
        types_.toggle(*row);
        fill_toggles(*types_store_.operator->(), types_);
        on_changed();
    }
}

void ServicesFilterBar::on_satellite_toggled(const std::string& path) {
    if (const auto row = row_of_path(path); row && *row < positions_.size()) {
        positions_.toggle(*row);
        fill_toggles(*positions_store_.operator->(), positions_);
        on_changed();
    }
}

// With the bar closed every service shows, whatever the toggles say.
std::optional<document::ServiceFilter> ServicesFilterBar::filter() const {
    if (!button_.get_active()) {
        return std::nullopt;
    }
    document::ServiceFilter filter;
    filter.text = entry_.get_text();
    filter.only_free = only_free_.get_active();
    // Row 0 stands for every entry: when it is on, or the list is empty, the filter takes all
    // types (and, below, all positions).
    filter.all_types = types_.size() == 0 || types_.active(0);
    filter.types = types_.active_names();
    filter.all_positions = positions_.size() == 0 || positions_.active(0);
    filter.positions = positions_.active_names();
    return filter;
}

void ServicesFilterBar::refilter() {
    auto filter = this->filter();
    if (!filter) {
        // The list's filter is cleared, and `closed_` called, only while the list still has one,
        // so repeated closed re-filters do nothing.
        if (list_.filter()) {
            list_.set_filter(std::nullopt);
            if (closed_) {
                closed_();
            }
        }
        return;
    }
    list_.set_filter(std::move(filter));
}

}  // namespace brenvik::ui
