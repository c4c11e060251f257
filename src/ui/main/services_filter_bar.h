#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/liststore.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "document/service_filter.h"
#include "ui/main/list_context.h"
#include "ui/main/services_list.h"

namespace brenvik::ui {

// The services filter bar: the text, the type and position toggles and the free-only switch
// narrow the services list; the rules live in document/service_filter.h. The bar's button opens
// and closes it (each time with every toggle on and no text); a change of its text, toggles or
// free-only switch re-filters once the typing stopped for a moment.
class ServicesFilterBar {
public:
    // `closed` runs when a re-filter found the bar closed and the list filtered.
    ServicesFilterBar(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, ServicesList& list,
                      std::function<void()> closed);
    ServicesFilterBar(const ServicesFilterBar&) = delete;
    ServicesFilterBar& operator=(const ServicesFilterBar&) = delete;

    // The handlers of the UI file.
    void on_toggled();
    void on_changed();
    void on_type_toggled(const std::string& path);
    void on_satellite_toggled(const std::string& path);
    // Re-filters now, without waiting (what the delay calls).
    void refilter();

    bool open() const { return button_.get_active(); }
    // Every toggle on, no text, free-only off; the positions those of the document (`positions`
    // when they were worked out already).
    void set_default(const std::vector<std::string>* positions = nullptr);
    // The filter the bar asks for; none while it is closed.
    std::optional<document::ServiceFilter> filter() const;

private:
    void fill_toggles(Gtk::ListStore& store, const document::ToggleList& toggles);

    ListContext& context_;
    ServicesList& list_;
    std::function<void()> closed_;
    Gtk::ToggleButton& button_;
    Gtk::Widget& box_;
    Gtk::Entry& entry_;
    Gtk::ToggleButton& only_free_;
    Glib::RefPtr<Gtk::ListStore> types_store_;
    Glib::RefPtr<Gtk::ListStore> positions_store_;
    document::ToggleList types_;
    document::ToggleList positions_;
    std::unique_ptr<DelayedCall<>> delay_;
    bool resetting_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
