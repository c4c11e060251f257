/*
 * Helpers the UI tests share. run_app starts a real application with a command line, queues the
 * test body once activate has fired, and ends a stuck run with a 30-second watchdog.
 * DialogRecorder installs a dialog script that logs every request and answers it from its public
 * fields, which a test may change while the run goes on. ScopedGtkSettings saves four toolkit
 * settings and puts them back, and the config helpers read and write the settings file of the
 * test's home.
 */
#include "app_harness.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/settings.h>

#include "base/files.h"
#include "test_env.h"

namespace brenvik::test {

AppRun run_app(const Glib::RefPtr<ui::Application>& app, const std::vector<std::string>& args,
               const std::function<void(ui::Application&)>& body) {
    AppRun result;
    // The true argument connects the slot after the default handler, so the window the application
    // builds on activate exists before the body is queued.
    app->signal_activate().connect(
        [&] {
            result.activated = true;
            run_idle([&] {
                // A failed assertion or an exception ends the run at once instead of leaving the
                // window up until the watchdog.
                try {
                    body(*app.get());
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "The test body threw: " << e.what();
                }
                // HasFailure counts every failure of the current test so far, including ones from
                // before this run; a passing body must quit or close by itself, or the watchdog
                // ends the run.
                if (testing::Test::HasFailure()) {
                    app->quit();
                }
            });
        },
        true);
    // After 30 seconds the callback marks the run timed out and quits the application; returning
    // G_SOURCE_REMOVE makes it fire at most once.
    const guint watchdog = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
            auto* pair = static_cast<std::pair<AppRun*, ui::Application*>*>(data);
            pair->first->timed_out = true;
            pair->second->quit();
            return G_SOURCE_REMOVE;
        },
        new std::pair<AppRun*, ui::Application*>(&result, app.get()));
    // The pointers point into the caller's strings, which outlive the run; argc leaves out the
    // closing null, so {"brenvik", "-d", "on"} gives argc 3 and four pointers.
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    result.status = app->run(static_cast<int>(args.size()), argv.data());
    // What the run left on the screen goes: a modal dialog left open would hold the keyboard of
    // the next test's window, as it holds the user's.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        gtk_widget_hide(GTK_WIDGET(item->data));
    }
    g_list_free(toplevels);
    // A watchdog that fired has already removed itself, and GLib warns when asked to remove a
    // source that is gone, so only a run that ended in time removes it.
    if (!result.timed_out) {
        g_source_remove(watchdog);
    }
    return result;
}

DialogRecorder::DialogRecorder(int answer) : response(answer) {
    ui::set_dialog_script([this](const ui::DialogRequest& request) {
        requests.push_back(request);
        // Any request with choices counts as the unsaved-edits question; without unsaved_response
        // it gets the common answer too.
        const bool about_unsaved = !request.choices.empty() && unsaved_response;
        ui::DialogResult result{about_unsaved ? *unsaved_response : response, std::nullopt};
        const bool asks_text =
            request.type == ui::DialogType::INPUT || request.type == ui::DialogType::CHOOSER;
        // Only input and chooser dialogs take a text, one from the front each; once the queue is
        // empty their text stays unset.
        if (asks_text && !texts.empty()) {
            result.text = texts.front();
            texts.pop_front();
        }
        return result;
    });
}

DialogRecorder::~DialogRecorder() {
    // An empty script ends the scripted answers when the recorder goes.
    ui::set_dialog_script({});
}

// Only these four values are captured; anything else a test changes in the toolkit's settings is
// not restored by the destructor.
ScopedGtkSettings::ScopedGtkSettings() {
    auto settings = Gtk::Settings::get_default();
    prefer_dark_ = settings->property_gtk_application_prefer_dark_theme().get_value();
    theme_ = settings->property_gtk_theme_name().get_value();
    icon_theme_ = settings->property_gtk_icon_theme_name().get_value();
    font_ = settings->property_gtk_font_name().get_value();
}

ScopedGtkSettings::~ScopedGtkSettings() {
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_application_prefer_dark_theme() = prefer_dark_;
    settings->property_gtk_theme_name() = theme_;
    settings->property_gtk_icon_theme_name() = icon_theme_;
    settings->property_gtk_font_name() = font_;
}

void write_config(const std::string& json) {
    write_text(Settings::config_file(), json);
}

Json read_config() {
    return Json::parse(read_file(Settings::config_file()));
}

std::vector<std::string> bouquet_names(ui::Application& a) {
    std::vector<std::string> names;
    // With no document loaded the list is empty.
    if (!a.lists().document()) {
        return names;
    }
    for (const auto& group : a.lists().document()->groups()) {
        for (const auto& bouquet : group.bouquets) {
            names.push_back(bouquet.bouquet.name);
        }
    }
    return names;
}

}  // namespace brenvik::test
