// The services filter bar: the text, the type and position toggles and the free-only switch
// narrow the services list; the rules live in document/service_filter.h. And the searches of the
// services and fav lists.
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/main/main_lists.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// How long typing must pause before the list is filtered again.
constexpr double FILTER_DELAY_SECONDS = 2.0;

// Column 0 of each row, in store order.
std::vector<std::string> store_names(Gtk::ListStore& store) {
    std::vector<std::string> names;
    for (const auto& row : store.children()) {
        Glib::ustring name;
        row.get_value(0, name);
        names.push_back(name);
    }
    return names;
}

// The toggled cell's path string must be a number with nothing after it: "3" gives 3, while "3:1"
// or "" gives nullopt. stoul's throws on bad or too large input are caught. The callers check the
// row against the toggle list's size.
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

void MainLists::init_filter(const Glib::RefPtr<Gtk::Builder>& builder) {
    filter_.button = &get_widget<Gtk::ToggleButton>(builder, "filter_services_button");
    filter_.box = &get_widget<Gtk::Widget>(builder, "filter_box");
    filter_.entry = &get_widget<Gtk::Entry>(builder, "filter_entry");
    filter_.only_free = &get_widget<Gtk::ToggleButton>(builder, "filter_only_free_button");
    filter_.types_store = get_object<Gtk::ListStore>(builder, "filter_types_list_store");
    filter_.positions_store = get_object<Gtk::ListStore>(builder, "filter_sat_pos_list_store");
    // The toggle lists start from the names the stores hold at this point.
    filter_.types = document::ToggleList(store_names(*filter_.types_store.operator->()));
    filter_.positions = document::ToggleList(store_names(*filter_.positions_store.operator->()));
    // Changes of text and toggles go through this delay, so refilter runs once the pause has
    // passed and not on each change.
    filter_.delay = run_with_delay<>(lifeline_.bind([this] { refilter(); }), FILTER_DELAY_SECONDS);

    // Each search's widgets are found by prefix, e.g. "srv" gives "srv_search_entry"; columns
    // names the model columns searched.
    const auto provider = [&builder](Gtk::TreeView& view, const std::string& prefix,
                                     std::vector<int> columns) {
        return std::make_unique<SearchProvider>(
            view, get_widget<Gtk::Entry>(builder, prefix + "_search_entry"),
            get_widget<Gtk::Button>(builder, prefix + "_search_down_button"),
            get_widget<Gtk::Button>(builder, prefix + "_search_up_button"),
            get_widget<Gtk::ToggleButton>(builder, prefix + "_search_button"), std::move(columns));
    };
    services_search_ = provider(services_.view(), "srv", {Column::SRV_SERVICE, Column::SRV_PACKAGE});
    fav_search_ = provider(fav_.view(), "fav", {Column::FAV_SERVICE, Column::FAV_TYPE, Column::FAV_POS});
}

// Rewrites the store to match toggles row by row. Surplus rows go from the end first, then rows
// are overwritten and missing ones appended. For example, a store of 5 rows with 3 toggles loses
// its last 2 and has the first 3 rewritten.
void MainLists::fill_toggles(Gtk::ListStore& store, const document::ToggleList& toggles) {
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

void MainLists::filter_set_default(const std::vector<std::string>* prepared) {
    // set_text and set_active fire the change handlers, and while resetting is true
    // on_filter_changed schedules nothing.
    filter_.resetting = true;
    filter_.entry->set_text("");
    filter_.only_free->set_active(false);
    filter_.resetting = false;
    filter_.types = document::ToggleList(store_names(*filter_.types_store.operator->()));
    // The first position entry stands for all positions: its current name is kept, or taken from
    // the messages when the list is empty. The named positions follow it.
    std::vector<std::string> positions{filter_.positions.size() ? filter_.positions.name(0)
                                                                : std::string(get_message("All positions"))};
    if (prepared) {
        positions.insert(positions.end(), prepared->begin(), prepared->end());
    } else if (document_) {
        for (auto& position : document::filter_positions(*document_)) {
            positions.push_back(std::move(position));
        }
    }
    filter_.positions = document::ToggleList(std::move(positions));
    fill_toggles(*filter_.types_store.operator->(), filter_.types);
    fill_toggles(*filter_.positions_store.operator->(), filter_.positions);
}

void MainLists::on_services_filter_toggled() {
    if (!filter_.button) {
        return;
    }
    const bool on = filter_.button->get_active();
    // Opening or closing the bar always starts from the default filter. It then refilters at once,
    // without the typing delay.
    filter_set_default();
    filter_.box->set_visible(on);
    if (on) {
        filter_.entry->grab_focus();
    }
    refilter();
}

void MainLists::on_filter_changed() {
    // Without a delay from init_filter, changes are ignored.
    if (filter_.resetting || !filter_.delay) {
        return;
    }
    (*filter_.delay)();
}

void MainLists::on_filter_type_toggled(const std::string& path) {
    // After a toggle the store is refilled so its check marks show the toggle list's state.
    if (const auto row = row_of_path(path); row && *row < filter_.types.size()) {
        filter_.types.toggle(*row);
        fill_toggles(*filter_.types_store.operator->(), filter_.types);
        on_filter_changed();
    }
}

void MainLists::on_filter_satellite_toggled(const std::string& path) {
    if (const auto row = row_of_path(path); row && *row < filter_.positions.size()) {
        filter_.positions.toggle(*row);
        fill_toggles(*filter_.positions_store.operator->(), filter_.positions);
        on_filter_changed();
    }
}

// With the bar closed every service shows, whatever the toggles say.
std::optional<document::ServiceFilter> MainLists::filter_from_bar() const {
    if (!filter_.button || !filter_.button->get_active()) {
        return std::nullopt;
    }
    document::ServiceFilter filter;
    filter.text = filter_.entry->get_text();
    filter.only_free = filter_.only_free->get_active();
    // Entry 0 is the all-positions or all-types entry; an empty list also means all.
    filter.all_types = filter_.types.size() == 0 || filter_.types.active(0);
    filter.types = filter_.types.active_names();
    filter.all_positions = filter_.positions.size() == 0 || filter_.positions.active(0);
    filter.positions = filter_.positions.active_names();
    return filter;
}

void MainLists::refilter() {
    auto filter = filter_from_bar();
    if (!filter) {
        // update_counts runs only when an active filter is cleared. The filtered case leaves it to
        // services_.
        if (services_.filter()) {
            services_.set_filter(std::nullopt);
            update_counts();
        }
        return;
    }
    services_.set_filter(std::move(filter));
}

}  // namespace brenvik::ui
