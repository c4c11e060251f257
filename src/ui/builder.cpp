/*
 * Builds GTK windows from UI files. get_builder reads the text through a small cache, fills
 * template placeholders when asked, parses it, and then connects each signal the file names to the
 * handler of that name in the caller's table. Each connection holds a heap copy of the Handler
 * inside its own GClosure: the marshal runs it under guard with the reporter set by
 * set_handler_error_reporter, and the finalize notifier deletes it. SignalArgs reads typed values
 * out of the emitted GValues and yields null or empty on a mismatch.
 */
#include "ui/builder.h"

#include <atkmm/object.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <deque>
#include <mutex>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "ui/list/list_view.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// The last few UI texts read, by path: dialogs are built again and again from the same files.
class TextCache {
public:
    // The search is linear, newest first. A hit does not move its entry to the front, so the
    // oldest read is dropped, not the least used. For example, after reading paths A to F once
    // each, the size reaches 6 and A goes.
    std::string get(const std::string& path) {
        for (const auto& [key, text] : entries_) {
            if (key == path) {
                return text;
            }
        }
        // If read_file throws, nothing is cached. get_builder turns a FileError into Error.
        std::string text = read_file(path);
        entries_.emplace_front(path, text);
        if (entries_.size() > 5) {
            entries_.pop_back();
        }
        return text;
    }

private:
    // Each entry is a path and its text, newest at the front, with at most five entries kept.
    std::deque<std::pair<std::string, std::string>> entries_;
};

TextCache& text_cache() {
    static TextCache cache;
    return cache;
}

// closure must be the first member: the GClosure* made with sizeof(HandlerClosure) is cast to this
// struct, and the extra size holds handler.
struct HandlerClosure {
    GClosure closure;
    Handler* handler;
};

// Stays empty until set_handler_error_reporter is called. The marshal reads it at each emission,
// so a later reporter applies to signals that are already connected.
std::function<void(const std::string&)>& error_reporter() {
    static std::function<void(const std::string&)> reporter;
    return reporter;
}

// values holds the emitting object first, then the signal's parameters. count covers them all.
void marshal(GClosure* closure, GValue* return_value, guint count, const GValue* values, gpointer, gpointer) {
    auto* own = reinterpret_cast<HandlerClosure*>(closure);
    // Shown where the window shows errors (logged before the window is there).
    guard([&] { (*own->handler)(SignalArgs(return_value, count, values)); }, error_reporter());
}

// Runs once, when the closure's last reference goes, and frees the Handler copy made in
// connect_one.
void finalize(gpointer, GClosure* closure) {
    delete reinterpret_cast<HandlerClosure*>(closure)->handler;
}

struct ConnectContext {
    const Handlers* handlers;
    std::string path;
    std::vector<std::string> unknown;
};

// Called for each signal in the file. Unknown handler names are collected rather than thrown, so
// that get_builder can name all of them in one error.
void connect_one(GtkBuilder*, GObject* object, const gchar* signal_name, const gchar* handler_name, GObject*,
                 GConnectFlags flags, gpointer data) {
    auto* context = static_cast<ConnectContext*>(data);
    auto it = context->handlers->find(handler_name);
    if (it == context->handlers->end()) {
        context->unknown.emplace_back(handler_name);
        return;
    }
    // The closure starts floating. g_signal_connect_closure takes it over, so the signal's
    // lifetime decides when finalize runs.
    GClosure* closure = g_closure_new_simple(sizeof(HandlerClosure), nullptr);
    reinterpret_cast<HandlerClosure*>(closure)->handler = new Handler(it->second);
    g_closure_set_marshal(closure, marshal);
    g_closure_add_finalize_notifier(closure, nullptr, finalize);
    // Only G_CONNECT_AFTER is honoured. The connect object and the swapped flag are not used.
    g_signal_connect_closure(object, signal_name, closure, (flags & G_CONNECT_AFTER) != 0);
}

}  // namespace

GObject* SignalArgs::object(guint index) const {
    if (index >= count_ || !G_VALUE_HOLDS_OBJECT(&values_[index])) {
        return nullptr;
    }
    return G_OBJECT(g_value_get_object(&values_[index]));
}

gpointer SignalArgs::pointer(guint index) const {
    if (index >= count_) {
        return nullptr;
    }
    const GValue* value = &values_[index];
    // Checked in the order boxed, pointer, object. GDK events arrive as boxed values. Any other
    // type gives nullptr.
    if (G_VALUE_HOLDS_BOXED(value)) {
        return g_value_get_boxed(value);
    }
    if (G_VALUE_HOLDS_POINTER(value)) {
        return g_value_get_pointer(value);
    }
    if (G_VALUE_HOLDS_OBJECT(value)) {
        return g_value_get_object(value);
    }
    return nullptr;
}

std::string SignalArgs::text(guint index) const {
    if (index >= count_ || !G_VALUE_HOLDS_STRING(&values_[index])) {
        return {};
    }
    const char* value = g_value_get_string(&values_[index]);
    return value ? value : "";
}

void SignalArgs::set_return(bool value) const {
    // A signal without a boolean return value leaves this as a no-op.
    if (return_value_ && G_VALUE_HOLDS_BOOLEAN(return_value_)) {
        g_value_set_boolean(return_value_, value);
    }
}

std::string fill_template(const std::string& text, bool use_header, const std::string& title) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest(text.data() + i, text.size() - i);
        // A doubled brace emits one brace and skips the second. So "{{title}}" yields the literal
        // "{title}", and "{{a}} {title}" with title "X" gives "{a} X".
        if (rest.starts_with("{{") || rest.starts_with("}}")) {
            out += text[i];
            ++i;
        } else if (rest.starts_with("{use_header}")) {
            out += use_header ? '1' : '0';
            // The minus one is needed because the loop's ++i also advances.
            i += std::string_view("{use_header}").size() - 1;
        } else if (rest.starts_with("{title}")) {
            out += title;
            i += std::string_view("{title}").size() - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

Glib::RefPtr<Gtk::Builder> get_builder(const std::string& path, const Handlers& handlers,
                                       const BuilderOptions& options) {
    // The view classes of our own that UI files may name.
    g_type_ensure(list_view_get_type());
    std::string text;
    try {
        text = text_cache().get(path);
    } catch (const FileError& e) {
        throw Error(e.what());
    }
    // use_header comes from is_gnome_session.
    if (options.use_template) {
        text = fill_template(text, is_gnome_session(), options.title);
    }

    auto builder = Gtk::Builder::create();
    // A file that names its domain sets it itself. Setting it before as well makes GTK 3 restore
    // the first domain from a pointer its parser has freed by then.
    if (text.find("<interface domain=") == std::string::npos) {
        builder->set_translation_domain(TEXT_DOMAIN);
    }
    try {
        // An empty list builds every object in the file.
        if (options.objects.empty()) {
            builder->add_from_string(text);
        } else {
            std::vector<Glib::ustring> ids(options.objects.begin(), options.objects.end());
            builder->add_from_string(text, ids);
        }
    } catch (const Glib::Error& e) {
        throw Error("Cannot build " + path + ": " + e.what());
    }

    // handlers is only read during the connect call. connect_one copies each Handler it uses, so
    // the table need not outlive the builder.
    ConnectContext context{&handlers, path, {}};
    gtk_builder_connect_signals_full(builder->gobj(), connect_one, &context);
    if (!context.unknown.empty()) {
        std::string names;
        for (const auto& name : context.unknown) {
            names += (names.empty() ? "" : ", ") + name;
        }
        // The names are joined with ", ", in the order the file named them.
        throw UnknownHandlerError(path + " names handlers that nothing provides: " + names);
    }
    return builder;
}

void check_columns(const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModelColumnRecord& record,
                   const std::string& id) {
    const auto count = static_cast<int>(record.size());
    // Both the number of columns and the type of each column must match, position by position. The
    // check stops at the first difference.
    bool same = model->get_n_columns() == count;
    for (int i = 0; same && i < count; ++i) {
        same = model->get_column_type(i) == record.types()[i];
    }
    if (!same) {
        throw MissingObjectError("UI model with other columns than the code's: " + id);
    }
}

}  // namespace brenvik::ui

namespace brenvik::ui {

void set_handler_error_reporter(std::function<void(const std::string&)> reporter) {
    error_reporter() = std::move(reporter);
}

void name_icon_buttons(Gtk::Widget& root) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
        auto tooltip = button->get_tooltip_text();
        // A tooltip that is already set wins over the close-icon fallback below.
        if (tooltip.empty()) {
            // The toolkit's own close buttons (info bars, dialogs) carry no tooltip.
            auto* image =
                dynamic_cast<Gtk::Image*>(button->get_image() ? button->get_image() : button->get_child());
            if (image && image->get_storage_type() == Gtk::IMAGE_ICON_NAME &&
                image->property_icon_name().get_value() == "window-close-symbolic") {
                tooltip = get_message("Close");
            }
        }
        auto accessible = button->get_accessible();
        // A visible label, or an accessible name already set in the UI file, is left as it is.
        if (button->get_label().empty() && !tooltip.empty() && accessible &&
            Glib::ustring(accessible->get_name()).empty()) {
            accessible->set_name(tooltip);
        }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (auto* child : container->get_children()) {
            name_icon_buttons(*child);
        }
    }
}

void name_fields_by_labels(Gtk::Widget& root) {
    // Spin buttons count as fields because GtkSpinButton derives from GtkEntry.
    const bool field =
        GTK_IS_ENTRY(root.gobj()) || GTK_IS_COMBO_BOX(root.gobj()) || GTK_IS_SWITCH(root.gobj());
    if (field) {
        const auto labels = root.list_mnemonic_labels();
        auto accessible = root.get_accessible();
        if (!labels.empty() && accessible) {
            // Only the first mnemonic label is used. A label that is not a Gtk::Label gives no
            // name.
            if (const auto* label = dynamic_cast<const Gtk::Label*>(labels.front())) {
                std::string name = label->get_text();
                // Trailing colons and spaces are stripped: "Name: " becomes "Name".
                while (!name.empty() && (name.back() == ':' || name.back() == ' ')) {
                    name.pop_back();
                }
                accessible->set_name(name);
            }
        }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (auto* child : container->get_children()) {
            name_fields_by_labels(*child);
        }
    }
}

}  // namespace brenvik::ui
