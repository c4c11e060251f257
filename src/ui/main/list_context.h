#pragma once

#include <gdkmm/pixbuf.h>
#include <gdkmm/rgba.h>
#include <gtkmm/enums.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// Picons of the lists by file name. A refresh loads every image of the profile's picon folder on
// a worker and hands them to the main loop in batches, so that a folder of thousands never holds
// the window up; until it has, a picon not handed over yet shows as none. Outside a refresh a
// picon not held is loaded the first time a row shows it, and a file that cannot be loaded is
// remembered as absent too.
class PiconCache {
public:
    explicit PiconCache(const Settings& settings) : settings_(settings) {}
    ~PiconCache() { stop_refresh(); }
    PiconCache(const PiconCache&) = delete;
    PiconCache& operator=(const PiconCache&) = delete;

    Glib::RefPtr<Gdk::Pixbuf> get(std::string_view picon_id, int size);
    // Loads the folder's images at `size` anew; `shown` runs on the main loop after each batch is
    // held (the lists draw them). A refresh under way is dropped.
    void refresh(int size, std::function<void()> shown);
    bool refreshing() const { return static_cast<bool>(run_); }
    // Whether the picons held are of another size or of another folder than the profile's now.
    bool stale(int size) const;
    // Drops every picon and a refresh under way.
    void clear() {
        stop_refresh();
        picons_.clear();
    }
    // The picon of this name is loaded anew the next time a row shows it (its file changed).
    void forget(std::string_view picon_id) {
        if (const auto found = picons_.find(picon_id); found != picons_.end()) {
            picons_.erase(found);
        }
    }
    // The names of the picons held (those the folder had at the last refresh, and those loaded
    // since), absent ones left out.
    std::vector<std::string> held() const;

private:
    struct Run;
    void stop_refresh();

    const Settings& settings_;
    std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>, std::less<>> picons_;
    int size_ = 0;
    std::string folder_;
    std::shared_ptr<Run> run_;
};

// How the lists look: the colours of new services and of entries with a name of their own, and
// the size of their picons.
struct ListLook {
    bool use_colors = false;
    std::optional<Gdk::RGBA> new_color;
    std::optional<Gdk::RGBA> extra_color;
    int picon_size = 32;
};

// What the main window's lists are given instead of the whole application.
struct ListContext {
    Settings& settings;
    Gtk::Window& window;
    // The loaded document; null while none is (before the first load, during one, after a
    // failed one).
    std::function<const document::Document*()> document;
    std::function<void(const std::string& text)> show_error;
    std::function<void(const std::string& text, Gtk::MessageType type)> show_info;
    PiconCache& picons;
    const ListLook& look;
};

// Position order of the lists: rows without a position, then cable ("C"), then terrestrial
// ("T"), then western positions (farthest west first), then eastern ones. The document sorts
// entries by the same numbers.
using document::position_number;

// Whether a services file's flags field marks the service as new.
bool is_new_service(std::string_view flags_cas);

// The column types of a list of `count` text columns with images, a background colour and
// numbers where given.
std::vector<GType> column_types(int count, std::initializer_list<int> images, int background,
                                std::initializer_list<int> numbers = {});

// Lays the view out with fixed row heights and column widths, so that a list of 100,000 rows
// shows at once instead of measuring every row in the background. Columns keep their width
// (the one they would take, at least their title's) and stay resizable.
void use_fixed_height(Gtk::TreeView& view);

// Setters of a cell value that may be absent.
void set_text(GValue* value, std::string_view text);
void set_pixbuf(GValue* value, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);
void set_color(GValue* value, const std::optional<Gdk::RGBA>& color);

}  // namespace brenvik::ui
