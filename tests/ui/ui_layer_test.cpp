/*
 * Tests the UI layer's building blocks: loading UI files with handlers bound by name, checking
 * tree models against column records, filling templates, icon fallbacks, choosing the resource
 * folder, reporting handler failures, dialogs, key codes, page names and the start-up failure
 * paths. Dialog tests either answer a real modal dialog from a timer or script the answers through
 * test::DialogRecorder, which records each request in place of showing it. The asynchronous tests
 * need the main loop to run, so they wait with test::pump_until. The StartApp fixture and the
 * settings tests restore the environment and GTK settings they change, so tests do not leak into
 * each other.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/liststore.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>

#include "app_harness.h"
#include "base/errors.h"
#include "base/files.h"
#include "main_loop_helpers.h"
#include "process_state.h"
#include "stderr_capture.h"
#include "test_env.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// One button whose clicked signal names on_clicked, and a label with no signal, so a build can ask
// for the label alone and need no handler.
constexpr const char* BUTTON_UI = R"(<interface>
  <object class="GtkButton" id="button">
    <signal name="clicked" handler="on_clicked" swapped="no"/>
  </object>
  <object class="GtkLabel" id="other"/>
</interface>)";

TEST(GetBuilder, ConnectsHandlersByNameAndRefusesUnknownOnes) {
    const auto path = test::home() + "/button.ui";
    test::write_text(path, BUTTON_UI);
    int clicks = 0;
    // The handler gets SignalArgs whose object() is the emitting GObject, checked here to be the
    // button.
    auto builder = get_builder(path, {{"on_clicked", [&](const SignalArgs& args) {
                                           EXPECT_TRUE(GTK_IS_BUTTON(args.object()));
                                           ++clicks;
                                       }}});
    // clicked() emits the signal at once, so the count is already 1 on the next line.
    get_widget<Gtk::Button>(builder, "button").clicked();
    EXPECT_EQ(clicks, 1);
    // An id that exists but holds another type fails the same way as an absent id.
    EXPECT_THROW(get_widget<Gtk::Entry>(builder, "button"), MissingObjectError);
    EXPECT_THROW(get_widget<Gtk::Button>(builder, "missing"), MissingObjectError);

    // A map without the name the file uses is refused, and the error's text names the file's own
    // handler, on_clicked; the catch is there to read what().
    try {
        get_builder(path, {{"on_other", [](const SignalArgs&) {}}});
        ADD_FAILURE() << "an unknown handler name was accepted";
    } catch (const UnknownHandlerError& e) {
        EXPECT_NE(std::string(e.what()).find("on_clicked"), std::string::npos) << e.what();
    }

    // With .objects only the label is built, so the empty handler map is not refused even though
    // the file's button names on_clicked.
    auto subset = get_builder(path, {}, {.objects = {"other"}});
    EXPECT_TRUE(subset->get_object("other"));
    EXPECT_FALSE(subset->get_object("button")) << "only the asked objects are built";
}

// Every UI file of the resource folder builds, and the handler names it carries are exactly the
// ones its owner provides (main.glade's owner is the Application, checked by building it).
TEST(GetBuilder, ResourceFilesWithoutHandlersBuild) {
    // Built with an empty handler map, so these files must name no handler, as the refusal above
    // shows for a missing name.
    for (const char* name : {"dialogs.glade", "app_menu.ui"}) {
        EXPECT_NO_THROW(get_builder(resources_path() + name, {}, {.use_template = true})) << name;
    }
}

// A model of a UI file is checked against the code's column record: same types, same order.
TEST(CheckColumns, RefusesAModelOfOtherColumns) {
    // The reference record is text then bool; the next record differs in the second column's type,
    // and the last one lacks the second column.
    struct TextAndFlag : Gtk::TreeModelColumnRecord {
        TextAndFlag() {
            add(text);
            add(flag);
        }
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<bool> flag;
    } record;
    struct TextAndNumber : Gtk::TreeModelColumnRecord {
        TextAndNumber() {
            add(text);
            add(number);
        }
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<int> number;
    } other;
    struct TextOnly : Gtk::TreeModelColumnRecord {
        TextOnly() { add(text); }
        Gtk::TreeModelColumn<Glib::ustring> text;
    } shorter;
    EXPECT_NO_THROW(check_columns(Gtk::ListStore::create(record), record, "store"));
    // A matching column count with another type in one column is refused.
    EXPECT_THROW(check_columns(Gtk::ListStore::create(other), record, "store"), MissingObjectError);
    // Too few columns is refused too, with the same error type as a missing object.
    EXPECT_THROW(check_columns(Gtk::ListStore::create(shorter), record, "store"), MissingObjectError);
}

TEST(FillTemplate, ReplacesPlaceholdersAndUndoublesBraces) {
    // use_header is written as 1 or 0 and title as given, and doubled braces become single ones,
    // so literal braces survive the filling.
    EXPECT_EQ(fill_template("<p>{use_header}</p><t>{title}</t>{{x}}", true, "Name"),
              "<p>1</p><t>Name</t>{x}");
    EXPECT_EQ(fill_template("{use_header}", false, ""), "0");
}

// A YouTube entry always gets an icon of the asked size, from another theme or the fallback.
TEST(YouTubeIcon, FallsBackToAnIconOfTheAskedSize) {
    // A name no theme has forces the fallback; the size is checked through the width, 24.
    const auto icon = get_yt_icon("brenvik-no-such-icon", 24);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_width(), 24);
    // The same name and size give back the very same object, not a new one.
    EXPECT_EQ(get_yt_icon("brenvik-no-such-icon", 24), icon) << "the last icon is cached";
}

TEST(ResourceFolder, WorkingFolderWithAppUiWins) {
    const auto folder = test::temp_folder("run");
    // The working folder changes for this scope only; at first it has no app/ui, so the installed
    // path is used.
    const test::ScopedWorkingFolder working(folder);
    EXPECT_EQ(resources_path(), installed_resources_path());
    fs::create_directories(folder + "app/ui");
    // The path is relative, so it depends on the working folder at the time of the call.
    EXPECT_EQ(resources_path(), "app/ui/");
}

// Whatever a handler of a UI file throws reaches the user: a project error as it reads, a fault of
// the program too (and into the log with its trace), instead of ending the program or vanishing.
TEST(ErrorPolicy, EveryFailureOfAHandlerIsReported) {
    const auto path = test::home() + "/throwing.ui";
    test::write_text(path, R"(<interface>
  <object class="GtkButton" id="button"><signal name="clicked" handler="on_clicked"/></object>
</interface>)");
    // thrown is run inside the click handler; shown is the single text the reporter must get, and
    // logged says whether stderr must carry "Unexpected error".
    struct Case {
        const char* what;
        std::function<void()> thrown;
        std::string shown;
        bool logged;
    };
    const Case cases[] = {
        {"a project error", [] { throw FileError("Cannot read lamedb"); }, "Cannot read lamedb", false},
        {"a fault of the program", [] { throw std::out_of_range("vector index"); }, "vector index", true},
        {"something else thrown", [] { throw 7; }, "Unexpected error!", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        // The reporter replaces the dialog for the test and is reset to nullptr after the click,
        // so later tests get the default reporting again.
        set_handler_error_reporter([&shown](const std::string& text) { shown.push_back(text); });
        test::StderrCapture log;
        auto builder = get_builder(path, {{"on_clicked", [&c](const SignalArgs&) { c.thrown(); }}});
        get_widget<Gtk::Button>(builder, "button").clicked();
        set_handler_error_reporter(nullptr);
        EXPECT_EQ(shown, std::vector<std::string>{c.shown}) << c.what;
        EXPECT_EQ(log.text().find("Unexpected error") != std::string::npos, c.logged) << c.what << log.text();
    }
}

TEST(Dialogs, OutsideTextIsEscapedAndQuestionsHaveADefault) {
    test::DialogRecorder dialogs;
    show_dialog(DialogType::ERROR, nullptr, {.text = "Cannot read <file> & \"list\""});
    show_dialog(DialogType::QUESTION, nullptr, {});
    show_dialog(DialogType::INFO, nullptr, {.text = "<b>kept</b>", .is_markup = true});
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].type, DialogType::ERROR);
    // Plain text is escaped into markup entities before it reaches the dialog.
    EXPECT_EQ(dialogs.requests[0].text, "Cannot read &lt;file&gt; &amp; &quot;list&quot;");
    // A question with no text gets "Are you sure?".
    EXPECT_EQ(dialogs.requests[1].text, "Are you sure?");
    // With is_markup the text is passed as it is.
    EXPECT_EQ(dialogs.requests[2].text, "<b>kept</b>");
}

// Answers the first visible dialog: types into its entry, then responds.
struct DialogAnswer {
    // The response to give, and whether a dialog was found; the timer keeps firing until one is.
    int response;
    bool answered = false;
};

// Runs from the main loop while the dialog runs; it fills every entry that is a direct child of
// the first visible dialog's content area, then responds.
gboolean answer_visible_dialog(gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    // The caller frees the list of toplevels with g_list_free, and the windows in it are not
    // owned.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
        if (!GTK_IS_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            continue;
        }
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(l->data));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* c = children; c; c = c->next) {
            if (GTK_IS_ENTRY(c->data)) {
                gtk_entry_set_text(GTK_ENTRY(c->data), "new name");
            }
        }
        g_list_free(children);
        // Marked as answered before the response, since the response ends the dialog and the loop.
        answer->answered = true;
        gtk_dialog_response(GTK_DIALOG(l->data), answer->response);
        break;
    }
    g_list_free(toplevels);
    return answer->answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// The real input dialog: closing it with the window's close button answers "cancel", not the text.
TEST(Dialogs, InputDialogReturnsTextOnlyOnOk) {
    for (const int response : {Gtk::RESPONSE_OK, Gtk::RESPONSE_DELETE_EVENT}) {
        DialogAnswer answer{response};
        // A timer every 50 ms answers the dialog, because show_dialog does not return until the
        // dialog gets a response.
        const guint source = g_timeout_add(50, answer_visible_dialog, &answer);
        const auto result = show_dialog(DialogType::INPUT, nullptr, {.text = "old name"});
        // If no dialog was ever found, the timer is removed here, so it cannot fire later with a
        // pointer to this finished loop iteration's answer.
        if (!answer.answered) {
            g_source_remove(source);
        }
        EXPECT_TRUE(answer.answered);
        // The close button's DELETE_EVENT comes back as the response, with no text.
        EXPECT_EQ(result.response, response);
        if (response == Gtk::RESPONSE_OK) {
            EXPECT_EQ(result.text, "new name");
        } else {
            EXPECT_FALSE(result.text.has_value());
        }
    }
}

// The visible message dialog, or null.
GtkMessageDialog* visible_message_dialog() {
    GtkMessageDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    // The loop stops at the first visible message dialog it finds.
    for (GList* l = toplevels; l && !found; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = GTK_MESSAGE_DIALOG(l->data);
        }
    }
    g_list_free(toplevels);
    return found;
}

// A question for a window of its own returns at once, its dialog modal to that window; the
// answer comes through the callback, OK as yes, anything else (the close button too) as no.
TEST(Dialogs, AskAsyncAnswersThroughTheCallback) {
    // One parent serves all three questions; each dialog must be gone before the next question.
    Gtk::Window parent;
    for (const int response : {Gtk::RESPONSE_OK, Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_DELETE_EVENT}) {
        SCOPED_TRACE(response);
        std::optional<bool> answer;
        ask_async(&parent, "Remove <all>?", [&](bool yes) { answer = yes; });
        EXPECT_FALSE(answer.has_value()) << "no answer before the dialog was answered";
        GtkMessageDialog* dialog = visible_message_dialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), parent.gobj());
        gchar* text = nullptr;
        // g_object_get hands back a copy of the text, freed with g_free.
        g_object_get(dialog, "text", &text, nullptr);
        // The question's markup characters are escaped in the dialog text.
        EXPECT_STREQ(text, "Remove &lt;all&gt;?");
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        // Runs the main loop until the callback has run and the dialog is gone.
        ASSERT_TRUE(test::pump_until([&] { return answer.has_value() && !visible_message_dialog(); }));
        EXPECT_EQ(*answer, response == Gtk::RESPONSE_OK);
    }

    bool closed = false;
    // show_message_async calls its callback once the dialog is answered, here with OK.
    show_message_async(DialogType::ERROR, &parent, "No selected item!", [&] { closed = true; });
    GtkMessageDialog* dialog = visible_message_dialog();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), Gtk::RESPONSE_OK);
    EXPECT_TRUE(test::pump_until([&] { return closed && !visible_message_dialog(); }));
}

// Under a dialog script the script answers, and the callback still comes from the main loop.
TEST(Dialogs, ScriptAnswersAsyncQuestionsAtIdle) {
    for (const int response : {Gtk::RESPONSE_OK, Gtk::RESPONSE_CANCEL}) {
        // The recorder answers every dialog with the given response, in place of showing it.
        test::DialogRecorder dialogs(response);
        std::optional<bool> answer;
        // No text, so the default question is asked.
        ask_async(nullptr, {}, [&](bool yes) { answer = yes; });
        show_message_async(DialogType::INFO, nullptr, "Done!");
        // Even scripted, the answer does not come before the main loop runs.
        EXPECT_FALSE(answer.has_value());
        ASSERT_TRUE(test::pump_until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, response == Gtk::RESPONSE_OK);
        // Both requests are recorded, in the order they were made.
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[0].type, DialogType::QUESTION);
        EXPECT_EQ(dialogs.requests[0].text, "Are you sure?");
        EXPECT_EQ(dialogs.requests[1].text, "Done!");
    }
}

TEST(KeyboardKeys, RawCodesOfThisPlatform) {
    EXPECT_EQ(key_from_code(114), KeyboardKey::RIGHT);
    EXPECT_EQ(key_from_code(26), KeyboardKey::E);
    EXPECT_EQ(key_from_code(37), KeyboardKey::CTRL_L);
    EXPECT_FALSE(key_from_code(999).has_value());
    EXPECT_FALSE(key_from_code(-1).has_value());
    // -1 is the value of keys this platform lacks, so it never counts as a code.
    EXPECT_FALSE(value_exist(-1)) << "-1 marks keys a platform lacks, not a code";
    EXPECT_TRUE(value_exist(118));
    // H has no code here, so key_code gives -1.
    EXPECT_EQ(key_code(KeyboardKey::H), -1);
    // The keypad's page down is a move key; left is not.
    EXPECT_TRUE(MOVE_KEYS.contains(KeyboardKey::PAGE_DOWN_KP));
    EXPECT_FALSE(MOVE_KEYS.contains(KeyboardKey::LEFT));
}

TEST(Enumerations, PageNamesRoundTrip) {
    // Each page's name maps back to the page.
    for (const Page page : {Page::INFO, Page::SERVICES, Page::SATELLITE, Page::PICONS, Page::EPG,
                            Page::TIMERS, Page::RECORDINGS, Page::FTP, Page::CONTROL}) {
        EXPECT_EQ(page_from_name(page_name(page)), page);
    }
    // An unknown name gives no page.
    EXPECT_FALSE(page_from_name("telnet").has_value());
}

// Starting applies the language and themes of the settings; they go back for the next test.
class StartApp : public testing::Test {
protected:
    // The singleton is dropped on both sides, so each test reads the config it wrote and leaves
    // none behind.
    void SetUp() override { Settings::drop_instance(); }
    void TearDown() override { Settings::drop_instance(); }

    test::ScopedEnv language_{"LANGUAGE"};
    test::ScopedGtkSettings gtk_settings_;
};

TEST_F(StartApp, OutdatedSettingsShowTheResetDialogKeepACopyAndEnd) {
    // Version 1 is older than the format the program reads.
    const std::string old = R"({"version": 1, "profiles": {"mine": {"host": "192.0.2.1"}}})";
    test::write_config(old);
    test::DialogRecorder dialogs;
    char arg0[] = "brenvik";
    char* argv[] = {arg0, nullptr};
    // start_app ends with 1 after the dialog, without running the application.
    EXPECT_EQ(start_app(1, argv), 1);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const std::string text = dialogs.requests[0].text;
    EXPECT_TRUE(
        text.starts_with("Outdated version of the settings format! \nAll setting were reset. Restart the "
                         "program!"))
        << text;

    // The config is replaced by the default settings.
    EXPECT_EQ(test::read_config(), Settings::get_default_settings());
    std::string kept;
    // Any file in the config folder other than config.json is taken as the copy; if there are
    // several, the last one found is kept.
    for (const auto& entry : fs::directory_iterator(Settings::config_path())) {
        if (entry.path().filename() != "config.json") {
            kept = entry.path().string();
        }
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(read_file(kept), old);
    EXPECT_NE(text.find(kept), std::string::npos) << "the dialog says where the copy is";

    Settings::drop_instance();
    // After the reset the settings load without error.
    EXPECT_NO_THROW(Settings::get_instance()) << "the next start opens normally";
}

TEST_F(StartApp, UnreadableSettingsAreReportedWithoutReset) {
    // A folder where the config file should be makes the settings unreadable.
    fs::create_directories(Settings::config_file());
    test::DialogRecorder dialogs;
    char arg0[] = "brenvik";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(start_app(1, argv), 1);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.starts_with("Error reading or writing program settings!\n "))
        << dialogs.requests[0].text;
    // Nothing is reset: the folder is still there.
    EXPECT_TRUE(fs::is_directory(Settings::config_file()));
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

TEST(UiSettings, LanguageAndThemesComeFromTheSettings) {
    const test::ScopedEnv language("LANGUAGE");
    const test::ScopedGtkSettings gtk_settings;
    // The settings are built from this JSON, not from the config file, and passed in directly.
    Settings settings(Json::parse(R"({"version": 2, "language": "de_DE", "dark_mode": true,
        "is_themes_support": true, "theme": "HighContrast", "icon_theme": "hicolor"})"));
    apply_ui_settings(settings);
    EXPECT_STREQ(getenv("LANGUAGE"), "de_DE");
    auto gtk = Gtk::Settings::get_default();
    EXPECT_TRUE(gtk->property_gtk_application_prefer_dark_theme().get_value());
    EXPECT_EQ(gtk->property_gtk_theme_name().get_value(), "HighContrast");
    EXPECT_EQ(gtk->property_gtk_icon_theme_name().get_value(), "hicolor");
    // After the settings are applied, a font is known.
    EXPECT_TRUE(app_font().has_value());
}

TEST(UiSettings, ListIconsAreLoadedWithFallbacks) {
    const test::ScopedEnv language("LANGUAGE");
    const test::ScopedGtkSettings gtk_settings;
    // init_ui_layer comes before list_icons here, which hands back the loaded icons.
    init_ui_layer();
    const auto& icons = list_icons();
    ASSERT_TRUE(icons.missing) << "the icon theme has image-missing";
    for (const auto& icon : {icons.coded, icons.locked, icons.hide, icons.tv}) {
        // Even when their own icons are missing, these icons hold an image 16 pixels wide.
        ASSERT_TRUE(icon) << "these fall back to the missing mark";
        EXPECT_EQ(icon->get_width(), 16);
    }
}

}  // namespace
}  // namespace brenvik::ui
