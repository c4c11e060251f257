/*
 * Selects, in one tree view, each top-level row whose chosen text columns contain the typed text
 * regardless of case, and steps through those matches with the up and down buttons. Each change of
 * the entry's text calls the delayed search again, which then searches for the entry's text.
 * Turning the toggle off empties the entry and clears the matches. search rebuilds matches_ and
 * sets current_ to -1, so the first press of down moves to match 0.
 */
#include "ui/main/search_provider.h"

#include "document/service_filter.h"
#include "ui/builder.h"

namespace brenvik::ui {
namespace {

constexpr double SEARCH_DELAY_SECONDS = 1.0;

}  // namespace

SearchProvider::SearchProvider(Gtk::TreeView& view, Gtk::Entry& entry, Gtk::Button& down, Gtk::Button& up,
                               Gtk::ToggleButton& toggle, std::vector<int> columns)
    : view_(view), entry_(entry), down_(down), up_(up), toggle_(toggle), columns_(std::move(columns)) {
    delay_ = run_with_delay<>(lifeline_.bind([this] { search(entry_.get_text()); }), SEARCH_DELAY_SECONDS);
    entry_.signal_changed().connect([this] { (*delay_)(); });
    down_.signal_clicked().connect([this] { this->down(); });
    up_.signal_clicked().connect([this] { this->up(); });
    toggle_.signal_toggled().connect([this] { on_search_toggled(); });
}

std::unique_ptr<SearchProvider> SearchProvider::create(const Glib::RefPtr<Gtk::Builder>& builder,
                                                       Gtk::TreeView& view, const std::string& prefix,
                                                       std::vector<int> columns) {
    return std::make_unique<SearchProvider>(view, get_widget<Gtk::Entry>(builder, prefix + "_search_entry"),
                                            get_widget<Gtk::Button>(builder, prefix + "_search_down_button"),
                                            get_widget<Gtk::Button>(builder, prefix + "_search_up_button"),
                                            get_widget<Gtk::ToggleButton>(builder, prefix + "_search_button"),
                                            std::move(columns));
}

void SearchProvider::search(const std::string& text) {
    // Any earlier matches and their selection are dropped first, so an empty text only clears
    // them.
    current_ = -1;
    matches_.clear();
    auto selection = view_.get_selection();
    selection->unselect_all();
    const std::string upper = document::upper_text(text);
    auto model = view_.get_model();
    if (upper.empty() || !model) {
        update_buttons();
        return;
    }
    GtkTreeModel* raw = model->gobj();
    std::vector<int> columns = columns_;
    // With no columns given, every column of string type is searched.
    if (columns.empty()) {
        for (int column = 0; column < gtk_tree_model_get_n_columns(raw); ++column) {
            if (gtk_tree_model_get_column_type(raw, column) == G_TYPE_STRING) {
                columns.push_back(column);
            }
        }
    }
    GtkTreeIter iter;
    int row = 0;
    // Only top-level rows are walked, and each path is built from the running row count, so child
    // rows are never searched.
    for (bool valid = gtk_tree_model_get_iter_first(raw, &iter); valid;
         valid = gtk_tree_model_iter_next(raw, &iter), ++row) {
        for (const int column : columns) {
            GValue value = G_VALUE_INIT;
            gtk_tree_model_get_value(raw, &iter, column, &value);
            const char* cell = G_VALUE_HOLDS_STRING(&value) ? g_value_get_string(&value) : nullptr;
            const bool found = cell && document::upper_text(cell).find(upper) != std::string::npos;
            g_value_unset(&value);
            // The first matching column selects the row and ends the check, so each row is listed
            // in matches_ once.
            if (found) {
                Gtk::TreeModel::Path path;
                path.push_back(row);
                selection->select(path);
                matches_.push_back(path);
                break;
            }
        }
    }
    if (matches_.size() > 1) {
        view_.scroll_to_row(matches_.front(), 0.5);
    }
    update_buttons();
}

void SearchProvider::down() {
    // Example with 3 matches: current_ goes -1, 0, 1, 2, and at 2 it stops moving, so down turns
    // off.
    if (current_ + 1 < static_cast<int>(matches_.size())) {
        ++current_;
        scroll_to_current();
    }
    update_buttons();
}

void SearchProvider::up() {
    if (current_ > 0) {
        --current_;
        scroll_to_current();
    }
    update_buttons();
}

void SearchProvider::on_search_toggled() {
    if (toggle_.get_active()) {
        entry_.grab_focus();
    } else {
        entry_.set_text("");
        search("");
    }
}

void SearchProvider::activate() {
    if (toggle_.get_active()) {
        entry_.grab_focus();
    } else {
        toggle_.set_active(true);
    }
}

void SearchProvider::scroll_to_current() {
    if (current_ >= 0 && current_ < static_cast<int>(matches_.size())) {
        view_.scroll_to_row(matches_[current_], 0.5);
    }
}

void SearchProvider::update_buttons() {
    // With no matches, last is -1, so both buttons are off. With 3 matches and current_ at 0, up
    // is off and down is on.
    const int last = static_cast<int>(matches_.size()) - 1;
    up_.set_sensitive(current_ > 0);
    down_.set_sensitive(current_ < last);
}

}  // namespace brenvik::ui
