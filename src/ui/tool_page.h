#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/enums.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/builder.h"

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
    // Offers the page's action group (its commands) over D-Bus, as the window's own are.
    std::function<void(const std::string& group, const Glib::RefPtr<Gio::ActionGroup>&)> export_actions;
};

// The keys of a page's commands. The commands are actions of the page's own group
// ("satellites.add-satellite"), inserted on the page's widget; their keys are accelerators of the
// application, declared before the window's own. GTK looks a key's actions up from the focused
// widget upward and runs the first one it finds enabled there, in the order they were declared:
// while the focus is inside the page its command runs, elsewhere the window's (Ctrl+S is "add a
// satellite" in the satellites page and "save" in the lists).
struct PageKeys {
    std::string group;
    // Action name in the group, and its accelerators in the toolkit's notation ("<Primary>s").
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;
};

// A command of a page, for the page's table of them: its action name, its keys and what it runs.
template <class Page>
struct PageCommand {
    std::string_view name;
    std::vector<std::string_view> keys;
    void (*run)(Page& page);
};

template <class Page>
PageKeys keys_of(std::string group, const std::vector<PageCommand<Page>>& commands) {
    PageKeys keys{std::move(group), {}};
    for (const auto& command : commands) {
        if (!command.keys.empty()) {
            keys.keys.emplace_back(std::string(command.name),
                                   std::vector<std::string>(command.keys.begin(), command.keys.end()));
        }
    }
    return keys;
}

// The page's action group: one action per command, running `run(command)`; inserted on `widget`
// under the name `group`.
Glib::RefPtr<Gio::SimpleActionGroup> insert_page_actions(Gtk::Widget& widget, const std::string& group,
                                                         const std::vector<std::string_view>& names,
                                                         const std::function<void(size_t command)>& run);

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

// The base of a page built from one UI file of the resource folder, as BuiltWindow is for
// windows: it builds the file with the page's handler table (`builder_`, for get_widget), names icon
// buttons for screen readers, gives the page's commands their action group (inserted on the page
// and offered over D-Bus) and takes the page's top widget out of the window when it goes.
class BuiltPage : public ToolPage {
public:
    ~BuiltPage() override;
    Gtk::Widget& widget() override { return top_; }

protected:
    // `file` is a name in the resource folder, `top_id` the widget packed into the page's box.
    // The handlers may capture the derived page: none runs before its constructor does.
    BuiltPage(const PageContext& context, const std::string& file, const std::string& top_id,
              const Handlers& handlers);

    // The page's commands as the actions of its group `group` ("satellites"): each runs
    // `run(index)` with its index in `commands`.
    template <class Page>
    void add_commands(const std::string& group, const std::vector<PageCommand<Page>>& commands,
                      std::function<void(size_t)> run) {
        std::vector<std::string_view> names;
        for (const auto& command : commands) {
            names.push_back(command.name);
        }
        const auto actions = insert_page_actions(top_, group, names, run);
        if (export_actions_) {
            export_actions_(group, actions);
        }
    }

    Settings& settings_;
    // The main window: the parent of the page's dialogs.
    Gtk::Window& window_;
    // Messages in the window's info bar.
    std::function<void(const std::string&)> show_error_;
    std::function<void(const std::string&, Gtk::MessageType)> show_info_;
    Glib::RefPtr<Gtk::Builder> builder_;

private:
    std::function<void(const std::string&, const Glib::RefPtr<Gio::ActionGroup>&)> export_actions_;
    Gtk::Widget& top_;
};

using ToolPageFactory = std::function<std::unique_ptr<ToolPage>(const PageContext&)>;

struct ToolPageType {
    ToolPageFactory factory;
    PageKeys keys;
};

// A page registers its factory and its keys under the id of its box in the main window's stack,
// from a static registrar in its own source file, so that the window lists no page classes:
//   const bool registered = register_tool_page("satellite_box", {&SatellitesTool::create,
//                                                                 SatellitesTool::keys()});
bool register_tool_page(const std::string& box_id, ToolPageType type);
const std::map<std::string, ToolPageType>& registered_tool_pages();

}  // namespace brenvik::ui
