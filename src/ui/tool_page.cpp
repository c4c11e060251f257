/*
 * Keeps the map from box id to tool page type, makes a page's action group, and gives built pages
 * their shared setup and teardown. insert_page_actions makes one action per name, each calling run
 * with its index, and inserts the group on the widget. BuiltPage loads its UI file with its
 * handlers, finds the top widget, and detaches that widget from its parent when destroyed.
 */
#include "ui/tool_page.h"

#include <gtkmm/container.h>

#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// Made on first use: the registrars run during static initialisation, in no given order.
std::map<std::string, ToolPageType>& registry() {
    static std::map<std::string, ToolPageType> factories;
    return factories;
}

}  // namespace

bool register_tool_page(const std::string& box_id, ToolPageType type) {
    // A second registration under the same box id replaces the first.
    registry()[box_id] = std::move(type);
    return true;
}

const std::map<std::string, ToolPageType>& registered_tool_pages() {
    return registry();
}

Glib::RefPtr<Gio::SimpleActionGroup> insert_page_actions(Gtk::Widget& widget, const std::string& group,
                                                         const std::vector<std::string_view>& names,
                                                         const std::function<void(size_t)>& run) {
    auto actions = Gio::SimpleActionGroup::create();
    for (size_t i = 0; i < names.size(); ++i) {
        auto action = Gio::SimpleAction::create(std::string(names[i]));
        // The lambda captures run and i by value, so each action still works after the caller's
        // vector and function are gone.
        action->signal_activate().connect([run, i](const Glib::VariantBase&) { run(i); });
        actions->add_action(action);
    }
    widget.insert_action_group(group, actions);
    return actions;
}

BuiltPage::BuiltPage(const PageContext& context, const std::string& file, const std::string& top_id,
                     const Handlers& handlers)
    : settings_(context.settings),
      window_(context.window),
      show_error_(context.show_error),
      show_info_(context.show_info),
      builder_(get_builder(resources_path() + file, handlers)),
      export_actions_(context.export_actions),
      top_(get_widget<Gtk::Widget>(builder_, top_id)) {
    name_icon_buttons(top_);
}

BuiltPage::~BuiltPage() {
    if (auto* parent = top_.get_parent()) {
        parent->remove(top_);
    }
}

}  // namespace brenvik::ui
