// The satellites page of the main window on the real satellites.xml sets: reading, the dialogs
// and their checks, the edits, saving (the file as a save without edits, but for the edits),
// keys and menus, and edits not yet saved when the profile changes.
#include "ui/satellites/satellites_tool.h"

#include <gtest/gtest.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stack.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "base/files.h"
#include "driver.h"
#include "formats/satellites.h"
#include "main_lists_fixture.h"
#include "main_loop_helpers.h"
#include "test_env.h"
#include "ui/enums.h"

namespace brenvik {

// Records show as their names and sizes when a comparison fails.
void PrintTo(const Satellite& sat, std::ostream* out) {
    *out << "{" << sat.name << ", " << sat.flags << ", " << sat.position << ", " << sat.transponders.size()
         << " transponders}";
}

}  // namespace brenvik

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

const char* const REAL_SETS[] = {"e2-adil820-nilesat-motor", "e2-mtcnl-ziggo-cable", "e2v5-khaledali65-motor",
                                 "satxml-openpli-tuxbox"};

class SatellitesToolTest : public MainListsTest {
protected:
    // Shows the page and waits until its list is read; null when it does not come.
    static SatellitesTool* show_page(Application& a) {
        get_widget<Gtk::Widget>(a.builder(), "app_info_box").hide();
        get_widget<Gtk::Stack>(a.builder(), "stack").set_visible_child("satellite");
        SatellitesTool* page = nullptr;
        test::wait_until(
            [&] {
                page = dynamic_cast<SatellitesTool*>(a.tool_page("satellite_box"));
                return page && !page->is_busy();
            },
            "the satellites page");
        return page;
    }
    static bool wait_idle(SatellitesTool& page) {
        return test::wait_until([&] { return !page.is_busy(); }, "the page's work");
    }
    static Gtk::TreeView& satellites(Application& a) {
        return test::widget_in<Gtk::TreeView>(a.app_window(), "satellite_view");
    }
    static Gtk::TreeView& transponders(Application& a) {
        return test::widget_in<Gtk::TreeView>(a.app_window(), "transponder_view");
    }
    // Runs a command of the page as its tool bar and menus do ("add-satellite").
    static void command(Application& a, const char* name) {
        GActionGroup* actions = gtk_widget_get_action_group(GTK_WIDGET(satellites(a).gobj()), "satellites");
        ASSERT_TRUE(actions);
        g_action_group_activate_action(actions, name, nullptr);
    }
    static void select_satellite(Application& a, int row) {
        satellites(a).set_cursor(Gtk::TreeModel::Path(std::to_string(row)));
    }

    // Runs `fill` on the dialog of that id once a command opened it, then answers it.
    static bool answer(const std::string& id, const std::function<void(Gtk::Window&)>& fill,
                       int response = Gtk::RESPONSE_OK) {
        Gtk::Window* window = test::wait_for_window(id);
        if (!window) {
            return false;
        }
        fill(*window);
        dynamic_cast<Gtk::Dialog&>(*window).response(response);
        return true;
    }
    static void set_text(Gtk::Window& window, const char* id, const std::string& text) {
        test::widget_in<Gtk::Entry>(window, id).set_text(text);
    }
    static void set_choice(Gtk::Window& window, const char* id, const std::string& value) {
        test::widget_in<Gtk::ComboBox>(window, id).set_active_id(value);
    }
    static void fill_transponder(Gtk::Window& window, const std::string& frequency) {
        set_text(window, "freq_entry", frequency);
        set_text(window, "rate_entry", "27500000");
        set_choice(window, "pol_box", "V");
        set_choice(window, "fec_box", "3/4");
        set_choice(window, "sys_box", "DVB-S2");
        set_choice(window, "mod_box", "8PSK");
    }
    static bool dialog_gone(const std::string& id) {
        return test::wait_until([&] { return test::find_window(id) == nullptr; }, id + " closed");
    }

    std::vector<std::string> dialog_texts() const {
        std::vector<std::string> texts;
        for (const auto& request : dialogs.requests) {
            texts.push_back(request.text);
        }
        return texts;
    }
};

// A file's inode: a new one after the file was replaced.
ino_t inode(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The first line where two texts differ, with its number; empty when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t line = 1;
    size_t start = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            const auto line_of = [start](const std::string& text) {
                return text.substr(start, text.find('\n', start) - start);
            };
            return "line " + std::to_string(line) + ": [" + line_of(a) + "] against [" + line_of(b) + "]";
        }
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return a.size() == b.size() ? "" : "one text ends at line " + std::to_string(line);
}

// The first satellite whose transponders carry attributes the dialog does not show, and the
// index of such a transponder.
std::pair<size_t, size_t> with_hidden_attributes(const std::vector<Satellite>& list) {
    for (size_t s = 0; s < list.size(); ++s) {
        for (size_t t = 0; t < list[s].transponders.size(); ++t) {
            if (!list[s].transponders[t].extra_attributes.empty()) {
                return {s, t};
            }
        }
    }
    return {1, 0};
}

// On each real set: a save without edits, then new and edited satellites and transponders,
// removals and a move, saved and read again. The second file is the first with exactly these
// edits, byte for byte, and what the dialog does not show stays.
class SatellitesToolRealSets : public SatellitesToolTest, public testing::WithParamInterface<const char*> {};

TEST_P(SatellitesToolRealSets, EditsSaveAndReadBack) {
    const std::string data = make_profile(0, GetParam());
    const std::string file = data + "satellites.xml";
    const auto original = get_satellites(file);
    ASSERT_GT(original.size(), 3u);
    std::string unedited;
    std::vector<Satellite> expected;
    std::vector<Satellite> reread;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->list().satellites(), original);
            EXPECT_EQ(test::row_count(satellites(a)), static_cast<int>(original.size()));
            EXPECT_FALSE(page->list().modified());

            // Routed to the visible page; the question answered OK. The writer renames a new file
            // into place.
            const auto before = inode(file);
            a.activate_action("on_data_save");
            ASSERT_TRUE(test::wait_until([&] { return inode(file) != before; }, "the save without edits"));
            ASSERT_TRUE(wait_idle(*page));
            unedited = read_file(file);
            ASSERT_EQ(first_difference(unedited, satellites_to_xml(original)), "");
            expected = get_satellites(file);
            ASSERT_EQ(expected, original);

            // A new satellite after the first selected one, West of Greenwich.
            select_satellite(a, 0);
            command(a, "add-satellite");
            ASSERT_TRUE(answer("satellite_dialog", [](Gtk::Window& w) {
                set_text(w, "sat_name_entry", "Test Sat 45.5W");
                test::widget_in<Gtk::SpinButton>(w, "sat_position_button").set_value(45.5);
                test::widget_in<Gtk::ComboBox>(w, "side_box").set_active(1);
            }));
            ASSERT_TRUE(dialog_gone("satellite_dialog"));
            expected.insert(expected.begin() + 1, Satellite{"Test Sat 45.5W", "0", "-455", {}});
            EXPECT_EQ(test::column_texts(satellites(a), 0)[1], "Test Sat 45.5W");

            // Its first transponder, with a stream id and PLS.
            select_satellite(a, 1);
            command(a, "add-transponder");
            ASSERT_TRUE(answer("transponder_dialog", [](Gtk::Window& w) {
                fill_transponder(w, "11495000");
                set_choice(w, "pls_mode_box", "Gold");
                set_text(w, "pls_code_entry", "131070");
                set_text(w, "is_id_entry", "4");
            }));
            ASSERT_TRUE(dialog_gone("transponder_dialog"));
            Transponder added{"11495000", "27500000", "V", "3/4", "DVB-S2", "8PSK", "1", "131070", "4", {}};
            expected[1].transponders.push_back(added);
            EXPECT_EQ(test::column_texts(transponders(a), 0), std::vector<std::string>{"11495000"});

            // A transponder that carries attributes the dialog does not show: a new frequency.
            auto [sat, tr] = with_hidden_attributes(expected);
            select_satellite(a, static_cast<int>(sat));
            transponders(a).set_cursor(Gtk::TreeModel::Path(std::to_string(tr)));
            command(a, "edit-transponder");
            ASSERT_TRUE(
                answer("transponder_dialog", [](Gtk::Window& w) { set_text(w, "freq_entry", "12000000"); }));
            ASSERT_TRUE(dialog_gone("transponder_dialog"));
            expected[sat].transponders[tr].frequency = "12000000";
            EXPECT_EQ(test::column_texts(transponders(a), 0)[tr], "12000000");

            // A renamed satellite keeps its flags, position and transponders.
            select_satellite(a, 2);
            command(a, "edit-satellite");
            ASSERT_TRUE(
                answer("satellite_dialog", [](Gtk::Window& w) { set_text(w, "sat_name_entry", "Renamed"); }));
            ASSERT_TRUE(dialog_gone("satellite_dialog"));
            expected[2].name = "Renamed";
            expected[2].position =
                document::stored_position(document::stored_position_parts(expected[2].position));

            // The last transponder of satellite 2 goes, then satellite 3; the first moves down.
            select_satellite(a, 2);
            if (!expected[2].transponders.empty()) {
                const int last = static_cast<int>(expected[2].transponders.size()) - 1;
                transponders(a).set_cursor(Gtk::TreeModel::Path(std::to_string(last)));
                command(a, "remove-transponder");
                expected[2].transponders.pop_back();
            }
            select_satellite(a, 3);
            command(a, "remove-satellite");
            expected.erase(expected.begin() + 3);
            select_satellite(a, 0);
            command(a, "down");
            std::swap(expected[0], expected[1]);

            EXPECT_TRUE(page->list().modified());
            EXPECT_EQ(page->list().satellites(), expected);
            a.activate_action("on_data_save");
            ASSERT_TRUE(test::wait_until([&] { return !page->list().modified() && !page->is_busy(); },
                                         "the second save"));
            EXPECT_EQ(dialogs.requests.size(), 2u);

            page->load_satellites_list();
            ASSERT_TRUE(wait_idle(*page));
            reread = page->list().satellites();
        },
        false);
    EXPECT_EQ(reread, expected);
    const std::string edited = read_file(file);
    EXPECT_EQ(first_difference(edited, satellites_to_xml(expected)), "") << "the edits and nothing else";
    // What the dialog does not show is written back on every transponder.
    for (const char* attribute : {"t2mi_plp_id=", "t2mi_pid=", "is_id=", "pls_mode=", "pls_code="}) {
        auto count = [&](const std::string& text) {
            size_t n = 0;
            for (size_t at = text.find(attribute); at != std::string::npos;
                 at = text.find(attribute, at + 1)) {
                ++n;
            }
            return n;
        };
        EXPECT_EQ(count(edited), count(satellites_to_xml(expected))) << attribute;
        if (count(unedited) > 0) {
            EXPECT_GT(count(edited), 0u) << attribute;
        }
    }
    for (const auto& entry : fs::directory_iterator(data)) {
        EXPECT_EQ(entry.path().filename().string().find(".brenvik"), std::string::npos)
            << "left-over " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(RealSets, SatellitesToolRealSets, testing::ValuesIn(REAL_SETS));

// A transponder with a frequency out of range or not digits is refused with the reason, the
// dialog stays open with the field marked, and the corrected form goes in.
TEST_F(SatellitesToolTest, TransponderDialogRefusesAndKeepsTheForm) {
    make_profile(0, REAL_SETS[0]);
    bool stayed = false;
    std::string marked;
    std::string cleared;
    size_t transponders_after = 0;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            select_satellite(a, 0);
            const size_t before = page->list().satellite(0).transponders.size();
            command(a, "add-transponder");
            Gtk::Window* window = test::wait_for_window("transponder_dialog");
            ASSERT_TRUE(window);
            fill_transponder(*window, "10714");  // MHz, not kHz
            set_text(*window, "is_id_entry", "4 ");
            marked = test::widget_in<Gtk::Entry>(*window, "is_id_entry").get_name();
            set_text(*window, "is_id_entry", "");
            cleared = test::widget_in<Gtk::Entry>(*window, "is_id_entry").get_name();
            dynamic_cast<Gtk::Dialog&>(*window).response(Gtk::RESPONSE_OK);
            ASSERT_TRUE(test::wait_until([&] { return !dialogs.requests.empty(); }, "the refusal"));
            stayed = test::find_window("transponder_dialog") == window &&
                     test::widget_in<Gtk::Entry>(*window, "freq_entry").get_name() == "digit-entry";
            set_text(*window, "freq_entry", "10714000");
            dynamic_cast<Gtk::Dialog&>(*window).response(Gtk::RESPONSE_OK);
            ASSERT_TRUE(dialog_gone("transponder_dialog"));
            transponders_after = page->list().satellite(0).transponders.size() - before;
        },
        false);
    EXPECT_EQ(marked, "digit-entry");
    EXPECT_EQ(cleared, "GtkEntry") << "an empty entry is not marked";
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog_texts(), std::vector<std::string>{"Please check your parameters and try again."});
    EXPECT_EQ(transponders_after, 1u);
}

// Cancel changes nothing; commands without the selection they need say why.
TEST_F(SatellitesToolTest, CommandsNeedTheirSelection) {
    make_profile(0, REAL_SETS[1]);
    std::vector<Satellite> before;
    std::vector<Satellite> after;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            before = page->list().satellites();
            select_satellite(a, 0);
            command(a, "edit-satellite");
            ASSERT_TRUE(answer(
                "satellite_dialog", [](Gtk::Window& w) { set_text(w, "sat_name_entry", "Not this"); },
                Gtk::RESPONSE_CANCEL));
            ASSERT_TRUE(dialog_gone("satellite_dialog"));

            satellites(a).get_selection()->unselect_all();
            command(a, "add-transponder");
            satellites(a).get_selection()->select_all();
            command(a, "add-transponder");
            command(a, "edit-satellite");
            ASSERT_TRUE(test::wait_until([&] { return dialogs.requests.size() == 3; }, "the refusals"));
            after = page->list().satellites();
        },
        false);
    EXPECT_EQ(after, before);
    EXPECT_EQ(dialog_texts(),
              (std::vector<std::string>{"No satellite is selected!", "Please, select only one satellite!",
                                        "Please, select only one item!"}));
}

// The keys of the lists: Delete removes the selected transponders whatever the order of selection,
// Ctrl+Down in the transponders list moves the satellites, Left clears the selection; Ctrl+S,
// Ctrl+T and Ctrl+E are the page's (a new satellite, a new transponder, the transponder's dialog),
// not the window's save, telnet and edit.
TEST_F(SatellitesToolTest, Keys) {
    make_profile(0, REAL_SETS[2]);
    std::vector<Satellite> expected;
    std::vector<Satellite> after;
    bool cleared = false;
    bool new_satellite = false;
    bool new_transponder = false;
    bool edited_transponder = false;
    bool telnet_shown = true;
    std::string frequency;
    std::string edited_frequency;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            expected = page->list().satellites();
            size_t sat = 0;
            while (expected[sat].transponders.size() < 6) {
                ++sat;
            }
            select_satellite(a, static_cast<int>(sat));
            auto& trs = transponders(a);
            trs.grab_focus();
            trs.get_selection()->unselect_all();
            trs.get_selection()->select(Gtk::TreeModel::Path("5"));
            trs.get_selection()->select(Gtk::TreeModel::Path("2"));
            test::send_key(trs, key_code(KeyboardKey::DELETE));
            auto& list = expected[sat].transponders;
            list.erase(list.begin() + 5);
            list.erase(list.begin() + 2);

            test::send_key(trs, key_code(KeyboardKey::DOWN), MOD_MASK);
            test::idle_round();
            std::swap(expected[sat], expected[sat + 1]);

            test::send_key(satellites(a), key_code(KeyboardKey::LEFT));
            cleared = satellites(a).get_selection()->count_selected_rows() == 0;
            after = page->list().satellites();

            // The page's keys win over the window's (save, telnet, edit) while one of its lists
            // has the focus.
            satellites(a).grab_focus();
            test::send_key(satellites(a), key_code(KeyboardKey::S), MOD_MASK);
            new_satellite = answer(
                "satellite_dialog", [](Gtk::Window&) {}, Gtk::RESPONSE_CANCEL);
            dialog_gone("satellite_dialog");
            select_satellite(a, static_cast<int>(sat + 1));
            edited_frequency = after[sat + 1].transponders.at(0).frequency;
            trs.grab_focus();
            trs.set_cursor(Gtk::TreeModel::Path("0"));
            test::send_key(trs, key_code(KeyboardKey::T), MOD_MASK);
            new_transponder = answer(
                "transponder_dialog", [](Gtk::Window&) {}, Gtk::RESPONSE_CANCEL);
            dialog_gone("transponder_dialog");
            test::send_key(trs, key_code(KeyboardKey::E), MOD_MASK);
            edited_transponder = answer(
                "transponder_dialog",
                [&](Gtk::Window& window) {
                    frequency = test::widget_in<Gtk::Entry>(window, "freq_entry").get_text();
                },
                Gtk::RESPONSE_CANCEL);
            dialog_gone("transponder_dialog");
            telnet_shown = test::widget_in<Gtk::Widget>(a.app_window(), "telnet_box").get_visible();
        },
        false);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(new_satellite);
    EXPECT_TRUE(new_transponder);
    EXPECT_TRUE(edited_transponder);
    EXPECT_EQ(frequency, edited_frequency);
    EXPECT_FALSE(telnet_shown);
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.requests.front().text;
}

// The popup menu of the transponders list edits the pressed row; a double click on a satellite
// edits it; the lists and buttons carry names for screen readers.
TEST_F(SatellitesToolTest, MenusAndNames) {
    make_profile(0, REAL_SETS[3]);
    std::string renamed;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            EXPECT_EQ(satellites(a).get_accessible()->get_name(), "Satellites");
            EXPECT_EQ(transponders(a).get_accessible()->get_name(), "Transponders");
            EXPECT_EQ(test::widget_in<Gtk::Widget>(a.app_window(), "sat_add_tool_button")
                          .get_accessible()
                          ->get_name(),
                      "Add satellite");

            select_satellite(a, 0);
            test::press_button(transponders(a), Gtk::TreeModel::Path("1"), 3);
            GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(transponders(a).gobj()));
            ASSERT_TRUE(menus);
            Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
            ASSERT_TRUE(test::wait_until([&] { return menu->get_visible(); }, "the popup menu"));
            test::widget_in<Gtk::MenuItem>(*menu, "tr_edit_popup_item").activate();
            menu->popdown();
            ASSERT_TRUE(
                answer("transponder_dialog", [](Gtk::Window& w) { set_text(w, "rate_entry", "30000000"); }));
            EXPECT_EQ(page->list().satellite(0).transponders[1].symbol_rate, "30000000");

            satellites(a).grab_focus();
            GdkEvent* event = gdk_event_new(GDK_2BUTTON_PRESS);
            event->button.button = 1;
            event->button.window = GDK_WINDOW(g_object_ref(satellites(a).get_bin_window()->gobj()));
            gtk_widget_event(GTK_WIDGET(satellites(a).gobj()), event);
            gdk_event_free(event);
            ASSERT_TRUE(
                answer("satellite_dialog", [](Gtk::Window& w) { set_text(w, "sat_name_entry", "Clicked"); }));
            renamed = page->list().satellite(0).name;
        },
        false);
    EXPECT_EQ(renamed, "Clicked");
}

// A file that is missing or not XML leaves the list empty with the reason in the info bar, and
// a save of nothing read is refused rather than replacing the file; Open takes only a
// satellites.xml.
TEST_F(SatellitesToolTest, ReadFailuresAndOpen) {
    const std::string data = make_profile(0);
    const std::string other = test::temp_folder("other") + "/";
    test::write_text(other + "satellites.xml",
                     "<satellites><sat name=\"A\" flags=\"0\" position=\"10\"/></satellites>");
    test::write_text(other + "cables.xml", "<cables/>");
    std::vector<std::string> info;
    size_t opened = 0;
    bool bad_file_kept = false;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            auto& label = get_widget<Gtk::Label>(a.builder(), "info_label");
            ASSERT_TRUE(
                test::wait_until([&] { return !label.get_text().empty(); }, "the missing file's message"));
            info.push_back(label.get_text());

            test::write_text(data + "satellites.xml", "<satellites><sat name=");
            page->load_satellites_list();
            ASSERT_TRUE(test::wait_until([&] { return label.get_text() != info[0]; },
                                         "the malformed file's message"));
            info.push_back(label.get_text());
            a.activate_action("on_data_save");
            ASSERT_TRUE(
                test::wait_until([&] { return label.get_text() == "No data to save!"; }, "the refusal"));
            bad_file_kept = read_file(data + "satellites.xml") == "<satellites><sat name=";

            dialogs.response = Gtk::RESPONSE_ACCEPT;
            dialogs.texts = {other + "cables.xml", other + "satellites.xml"};
            a.activate_action("on_data_open");
            ASSERT_TRUE(test::wait_until([&] { return dialogs.requests.size() == 2; }, "the wrong file"));
            a.activate_action("on_data_open");
            ASSERT_TRUE(
                test::wait_until([&] { return page->list().size() == 1 && !page->is_busy(); }, "the open"));
            opened = page->list().size();
        },
        false);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_NE(info[0].find("Please, download files from receiver or setup your path for read data!"),
              std::string::npos)
        << info[0];
    EXPECT_EQ(info[1].rfind("The file [" + data + "satellites.xml] is not formatted correctly", 0), 0u)
        << info[1];
    EXPECT_TRUE(bad_file_kept);
    EXPECT_EQ(opened, 1u);
    ASSERT_GE(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].text, "No satellites.xml file is selected!");
}

// Edits not yet saved when the profile changes are offered for saving, and go to the file of
// the profile they were read for; the list then shows the new profile's file.
TEST_F(SatellitesToolTest, UnsavedEditsBeforeAProfileChange) {
    const std::string box = make_profile(0, REAL_SETS[0]);
    std::string other_data;
    std::vector<Satellite> shown;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            select_satellite(a, 0);
            command(a, "remove-satellite");
            ASSERT_TRUE(page->list().modified());

            Settings& settings = a.app_settings();
            Json profiles = settings.get("profiles");
            profiles["other"] = Json{{"setting_type", 0}};
            settings.set_profiles(profiles);
            settings.set_current_profile("other");
            other_data = settings.profile_data_path();
            fs::create_directories(other_data);
            test::write_text(other_data + "satellites.xml",
                             "<satellites><sat name=\"Other\" flags=\"0\" position=\"10\"/></satellites>");
            dialogs.response = Gtk::RESPONSE_YES;
            a.signal_profile_changed.emit();
            ASSERT_TRUE(
                test::wait_until([&] { return page->list().size() == 1 && !page->is_busy(); }, "the reload"));
            shown = page->list().satellites();
        },
        false);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].type, DialogType::QUESTION);
    EXPECT_EQ(get_satellites(box + "satellites.xml").size(),
              get_satellites(FIXTURES + REAL_SETS[0] + "/satellites.xml").size() - 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "Other");
}

// Closing the window with edits not yet saved asks first; a yes saves them before the window
// goes, a no leaves the file alone.
TEST_F(SatellitesToolTest, UnsavedEditsBeforeTheWindowCloses) {
    const std::string file = make_profile(0, REAL_SETS[2]) + "satellites.xml";
    const size_t count = get_satellites(file).size();
    for (const int answer : {Gtk::RESPONSE_NO, Gtk::RESPONSE_YES}) {
        SCOPED_TRACE(answer);
        dialogs.requests.clear();
        dialogs.response = answer;
        const auto before = inode(file);
        bool replaced = false;
        run(
            [&](Application& a) {
                SatellitesTool* page = show_page(a);
                ASSERT_TRUE(page);
                select_satellite(a, 0);
                command(a, "remove-satellite");
                a.activate_action("on_close_app");
                ASSERT_TRUE(test::wait_until([&] { return !dialogs.requests.empty(); }, "the question"));
                if (answer == Gtk::RESPONSE_YES) {
                    test::wait_until([&] { return inode(file) != before; }, "the save");
                } else {
                    // After the answer: a write started then is either under way (busy) or done
                    // (the file replaced).
                    test::idle_round();
                    ASSERT_FALSE(page->is_busy()) << "a save started";
                }
                replaced = inode(file) != before;
            },
            false);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].type, DialogType::QUESTION);
        EXPECT_EQ(replaced, answer == Gtk::RESPONSE_YES);
        EXPECT_EQ(get_satellites(file).size(), answer == Gtk::RESPONSE_YES ? count - 1 : count);
    }
}

// Transponders the reader cannot take (a modulation code it does not know) are not dropped
// silently: the info bar says so when the file is read, and so does the question before a save.
TEST_F(SatellitesToolTest, TranspondersThatCannotBeReadAreToldAbout) {
    const std::string file = make_profile(0) + "satellites.xml";
    test::write_text(file,
                     "<satellites><sat name=\"A\" flags=\"1\" position=\"192\">"
                     "<transponder frequency=\"11000000\" symbol_rate=\"27500000\" polarization=\"0\" "
                     "fec_inner=\"3\" system=\"1\" modulation=\"3\"/>"
                     "<transponder frequency=\"12000000\" symbol_rate=\"27500000\" polarization=\"0\" "
                     "fec_inner=\"3\" system=\"1\" modulation=\"2\"/></sat></satellites>");
    const std::string told =
        "1 transponders of satellites.xml could not be read. Saving leaves them out of the file!";
    std::string info;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            auto& label = get_widget<Gtk::Label>(a.builder(), "info_label");
            ASSERT_TRUE(test::wait_until([&] { return !label.get_text().empty(); }, "the warning"));
            info = label.get_text();
            const auto before = inode(file);
            a.activate_action("on_data_save");
            ASSERT_TRUE(test::wait_until([&] { return inode(file) != before; }, "the save"));
        },
        false);
    EXPECT_EQ(info, told);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, told + "\n\nAre you sure?");
    ASSERT_EQ(get_satellites(file).size(), 1u);
    EXPECT_EQ(get_satellites(file)[0].transponders.size(), 1u);
}

// A read started while another runs wins: the list shows the file read last (a profile change
// during the first read of the page shows the new profile's list).
TEST_F(SatellitesToolTest, TheLastReadWins) {
    const std::string file = make_profile(0, REAL_SETS[1]) + "satellites.xml";
    const std::string other = test::temp_folder("other") + "/satellites.xml";
    test::write_text(other, "<satellites><sat name=\"Other\" flags=\"0\" position=\"10\"/></satellites>");
    std::vector<Satellite> shown;
    run(
        [&](Application& a) {
            SatellitesTool* page = show_page(a);
            ASSERT_TRUE(page);
            page->load_satellites_list(other);
            page->load_satellites_list();
            ASSERT_TRUE(wait_idle(*page));
            shown = page->list().satellites();
        },
        false);
    EXPECT_EQ(shown, get_satellites(file));
}

}  // namespace
}  // namespace brenvik::ui
