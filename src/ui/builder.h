#pragma once

#include <glib-object.h>
#include <gtkmm/builder.h>
#include <gtkmm/treemodel.h>
#include <gtkmm/treemodelcolumn.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"

namespace brenvik::ui {

// The arguments of a signal as GTK emits it: the emitting object first, then the signal's own
// parameters. A handler that must answer (an event handler) sets the return value.
class SignalArgs {
public:
    SignalArgs(GValue* return_value, guint count, const GValue* values)
        : return_value_(return_value), count_(count), values_(values) {}

    guint size() const { return count_; }
    GObject* object(guint index = 0) const;
    gpointer pointer(guint index) const;  // boxed or pointer parameters (events, paths)
    std::string text(guint index) const;  // a string parameter ("" when it is not one)
    GdkEvent* event(guint index = 1) const { return static_cast<GdkEvent*>(pointer(index)); }
    void set_return(bool value) const;

private:
    GValue* return_value_;
    guint count_;
    const GValue* values_;
};

using Handler = std::function<void(const SignalArgs&)>;
// Handler names of a UI file to the code that runs for them; the owning class provides it.
using Handlers = std::map<std::string, Handler>;

// A UI file names a handler that the owning class does not provide.
class UnknownHandlerError : public Error {
public:
    using Error::Error;
};

// A UI file lacks an object the code needs.
class MissingObjectError : public Error {
public:
    using Error::Error;
};

struct BuilderOptions {
    // Replace "{use_header}" (and "{title}") first; literal braces are doubled in such files.
    bool use_template = false;
    std::string title;
    // Build only these objects (and what they need); all when empty.
    std::vector<std::string> objects;
};

// A builder for a UI file of the resource folder (or any path), with the "brenvik" translation
// domain, whose handlers are connected by name from `handlers`. A handler name missing from the
// table throws UnknownHandlerError; so does an unreadable or invalid file (as Error).
Glib::RefPtr<Gtk::Builder> get_builder(const std::string& path, const Handlers& handlers = {},
                                       const BuilderOptions& options = {});

// The text of a template UI file with its placeholders filled.
std::string fill_template(const std::string& text, bool use_header, const std::string& title);

// The object of that id, of that type, or MissingObjectError.
template <class T>
T& get_widget(const Glib::RefPtr<Gtk::Builder>& builder, const std::string& id) {
    T* widget = nullptr;
    builder->get_widget(id, widget);
    if (!widget) {
        throw MissingObjectError("UI object missing or of another type: " + id);
    }
    return *widget;
}

template <class T>
Glib::RefPtr<T> get_object(const Glib::RefPtr<Gtk::Builder>& builder, const std::string& id) {
    auto object = Glib::RefPtr<T>::cast_dynamic(builder->get_object(id));
    if (!object) {
        throw MissingObjectError("UI object missing or of another type: " + id);
    }
    return object;
}

// A model of the UI file whose columns must be the record's, in its order: MissingObjectError
// naming `id` otherwise, so that the file and the code cannot drift apart unseen.
void check_columns(const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModelColumnRecord& record,
                   const std::string& id);

}  // namespace brenvik::ui

namespace brenvik::ui {

// Where a project error thrown by a handler of a UI file goes (the main window's info bar);
// without a reporter it is logged. Other exceptions are logged.
void set_handler_error_reporter(std::function<void(const std::string&)> reporter);

// Gives every button without a text of its own (an icon button) its tooltip as its accessible
// name, so that screen readers and scripts can tell the buttons apart. Names set in the UI file
// stay.
void name_icon_buttons(Gtk::Widget& root);
// Gives the form fields below `root` (entries, combo and spin buttons, switches) the text of the
// label that names them (its mnemonic widget) as their accessible name, without a closing ":".
// Run again after labels change.
void name_fields_by_labels(Gtk::Widget& root);

}  // namespace brenvik::ui
