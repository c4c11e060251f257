#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/main/list_controller.h"
#include "ui/main/search_provider.h"
#include "ui/main/services_filter_bar.h"
#include "ui/main/services_list.h"
#include "ui/service_details/service_details_dialog.h"

namespace brenvik::ui {

// The services list as a controller: its rows (`ServicesList`), its filter bar and search, its
// commands (rename, remove, the service details dialog for a service or a new one), its keys,
// tooltips, menu and drag handling, and the counts of its services by kind.
class ServicesController : public ListController {
public:
    ServicesController(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder);

    ServicesList& list() { return list_; }
    RowsModel& model() { return list_.model(); }
    ServicesFilterBar& filter_bar() { return filter_bar_; }
    SearchProvider& search() { return *search_; }

    // Shows the services of a new document through the filter bar, which starts over with every
    // toggle on (the positions those a load worked out, when given, and its filter texts).
    void show(const std::vector<std::string>* positions, std::optional<document::FilterTexts> texts);
    // Lets go of the rows and of the details dialog (it edits the document that goes).
    void clear();
    void changed(const document::Change& change);
    void redraw() { list_.redraw(); }
    void update_counts();

    // The commands; each acts on the selected services, a refused edit shown as an error.
    void rename_selected();
    void delete_selected();
    // The service details dialog for the selected service, or for a new one.
    void edit_selected();
    void add_service();
    void start_search();
    // Selects the service's row when the filter shows it, and opens the details dialog for it.
    void edit_service(document::RecordId id);
    // Selects and shows the service's row when the filter shows it; nothing changes otherwise.
    void select_service(document::RecordId id);

    // The selected services, in the order shown.
    std::vector<RowsModel::Item> selected_items() { return ui::selected_items(view(), model()); }
    // The picon names of the selected services (a picon dropped on them takes these).
    std::vector<std::string> selected_picon_ids();

private:
    // The keys that are not commands: Left and Right end the selection; F is not typed into the
    // view's own search.
    bool on_key_press(GdkEventKey* event);
    void open_service_details(document::RecordId id, Action action);

    ServicesList list_;
    ServicesFilterBar filter_bar_;
    std::unique_ptr<SearchProvider> search_;
    Gtk::Label& tv_count_label_;
    Gtk::Label& radio_count_label_;
    Gtk::Label& data_count_label_;
    WindowSlot<ServiceDetailsDialog> details_dialog_;
};

}  // namespace brenvik::ui
