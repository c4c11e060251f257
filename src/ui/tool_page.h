#pragma once

#include <giomm/simpleaction.h>
#include <gtkmm/enums.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// What a tool page of the main window's stack gets from the window: never the whole Application.
struct PageContext {
    Settings& settings;
    Gtk::Window& window;
    // Messages in the window's info bar.
    std::function<void(const std::string&)> show_error;
    std::function<void(const std::string&, Gtk::MessageType)> show_info;
    // Registers an application action of the page (its commands, reachable from menus, tool
    // buttons and accelerators as the window's own are).
    std::function<Glib::RefPtr<Gio::SimpleAction>(const std::string&, std::function<void()>)> add_action;
};

// A page of the main window's stack (satellites, picons, EPG ...), made the first time its box
// is shown and owned by the window from then on. The window tells it what it needs to know
// through these calls; the defaults suit a page that does not care.
class ToolPage {
public:
    virtual ~ToolPage() = default;

    // The page's top widget, packed into its box of the stack.
    virtual Gtk::Widget& widget() = 0;

    // The current profile changed and its data reload has started.
    virtual void profile_changed() {}

    // The window's Open, Save and Save-as commands while the page is visible.
    virtual void open() {}
    virtual void save() {}
    virtual void save_as() {}

    // Before the window closes: `then` runs once nothing unsaved of the page is left to lose (the
    // user declined to save, or the save succeeded); not at all when the user keeps the window.
    virtual void before_close(std::function<void()> then) { then(); }
};

using ToolPageFactory = std::function<std::unique_ptr<ToolPage>(const PageContext&)>;

// A page registers its factory under the id of its box in the main window's stack, from a static
// registrar in its own source file, so that the window lists no page classes:
//   const bool registered = register_tool_page("satellite_box", &SatellitesTool::create);
bool register_tool_page(const std::string& box_id, ToolPageFactory factory);
const std::map<std::string, ToolPageFactory>& registered_tool_pages();

}  // namespace brenvik::ui
