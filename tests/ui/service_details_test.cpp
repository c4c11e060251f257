// The service details dialog in the real window: opened from the lists, fields checked as they
// are typed, a changed key carried through the bouquets and the picon file, the transponder
// edited for every service on it, and the edits saved and read back.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/switch.h>

#include <filesystem>
#include <functional>

#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "main_loop_helpers.h"
#include "test_env.h"
#include "ui/columns.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// Three services on one satellite transponder, one on a DVB-S2 multistream transponder and one
// on a DVB-T2 transponder; two bouquets hold the first service, one under a name of its own.
constexpr const char* LAMEDB = R"(eDVB services /4/
transponders
00c00000:0002:0003
	s 11720000:27500000:0:2:192:2:0
/
00c00000:0009:0003
	s 11385000:30000000:0:3:192:2:0:1:2:0:2:5:1234:1
/
eeee0000:0200:001d
	t 690000000:0:5:5:3:2:4:4:2:0:1:0
/
end
services
0001:00c00000:0002:0003:1:0
One
p:Prov,c:000100,C:0b00,f:40
0005:00c00000:0002:0003:1:0
Two
p:Prov
0006:00c00000:0002:0003:2:0
Three
p:Prov
0007:00c00000:0009:0003:25:0
Multi
p:Prov
0046:eeee0000:0200:001d:25:7
Terra
p:Persidera
end
)";

// Reference of the service "One" as the bouquet files write it. The key that document->find and
// entry_keys use is its fourth to seventh fields ("1:2:3:C00000"), and its picon file name is the
// same reference with colons turned into underscores and no trailing colon.
constexpr const char* ONE = "1:0:1:1:2:3:C00000:0:0:0:";

// Writes a complete profile. Bouquet A holds One then Two. Bouquet B holds Three then One under
// its own name. The fixture's lists load from these files.
void write_set(const std::string& folder) {
    test::write_text(folder + "lamedb", LAMEDB);
    test::write_text(folder + "bouquets.tv",
                     "#NAME Bouquets (TV)\n"
                     "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.a.tv\" ORDER BY bouquet\n"
                     "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.b.tv\" ORDER BY bouquet\n");
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    test::write_text(folder + "userbouquet.a.tv",
                     std::string("#NAME A\n#SERVICE ") + ONE + "\n#SERVICE 1:0:1:5:2:3:C00000:0:0:0:\n");
    // The entry's own name follows the reference's trailing colon, so the line ends
    // "C00000:0:0:0::My One"; the key-change test expects this double colon to survive the move.
    test::write_text(folder + "userbouquet.b.tv", "#NAME B\n#SERVICE 1:0:1:6:2:3:C00000:0:0:0:\n#SERVICE " +
                                                      std::string(ONE) + ":My One\n#DESCRIPTION My One\n");
}

class ServiceDetailsTest : public MainListsTest {
protected:
    // Creates the picon folder so each test can place picon files in it before the window starts.
    void SetUp() override {
        MainListsTest::SetUp();
        folder = make_profile(0);
        write_set(folder);
        picons = Settings::get_instance().profile_picons_path();
        fs::create_directories(picons);
    }

    // Opens the dialog for the services row showing `name`; null, with a failure, when it does
    // not come.
    static Gtk::Window* edit_service(Application& a, const std::string& name) {
        // Looks the row up by the text in the service column, so the row index is the position of
        // that name in column_texts' result; if two services share a name the first one wins.
        auto& services = view(a, "services_tree_view");
        const auto names = test::column_texts(services, Column::SRV_SERVICE);
        const auto row = std::find(names.begin(), names.end(), name);
        if (row == names.end()) {
            ADD_FAILURE() << "no service " << name;
            return nullptr;
        }
        select_rows(services, {static_cast<int>(row - names.begin())});
        // Focus goes to the services list so that on_edit edits the selected service rather than a
        // fav entry.
        services.grab_focus();
        a.activate_action("on_edit");
        return test::wait_for_window("service_details_dialog");
    }

    static Gtk::Entry& entry(Gtk::Window& dialog, const std::string& id) {
        return test::widget_in<Gtk::Entry>(dialog, id);
    }
    static bool marked(Gtk::Window& dialog, const std::string& id) {
        // The dialog renames a field's widget to "digit-entry" when its value cannot be stored;
        // the tests read that name as the mark.
        return test::widget_in<Gtk::Widget>(dialog, id).get_name() == "digit-entry";
    }
    static void click(Gtk::Window& dialog, const std::string& id) {
        test::widget_in<Gtk::Button>(dialog, id).clicked();
    }
    // Returns false when the dialog window is still found once wait_until gives up, so callers can
    // stop the test with ASSERT_TRUE.
    static bool closed() {
        return test::wait_until([] { return test::find_window("service_details_dialog") == nullptr; },
                                "the dialog closed");
    }
    // Saves the lists and reads them back from the folder.
    void save_and_reload(Application& a) {
        // The wait needs both conditions: saving() going false alone could be seen before the save
        // starts.
        a.activate_action("on_data_save");
        ASSERT_TRUE(test::wait_until([&] { return !a.lists().saving() && !a.lists().has_unsaved_changes(); },
                                     "the save"));
        // The reload is recognised by loads growing past the count taken before open_data, so an
        // earlier load cannot satisfy the wait.
        const int before = loads;
        a.activate_action("open_data");
        ASSERT_TRUE(test::wait_until([&] { return loads > before; }, "the reload"));
    }
    // The bouquet is looked up by name and list kind ("A:tv"). The result gives each entry's key
    // in bouquet order, so a moved key must keep its position.
    static std::vector<std::string> entry_keys(const document::Document& document, const std::string& key) {
        std::vector<std::string> keys;
        for (const auto& entry : document.bouquet(key)->bouquet.services) {
            keys.emplace_back(entry.data());
        }
        return keys;
    }
    std::string file(const std::string& name) const { return read_file(folder + name); }

    std::string folder;
    std::string picons;
};

TEST_F(ServiceDetailsTest, ChangedSidMovesTheKeyThroughBouquetsAndPicon) {
    // Only the picon of the old reference exists, so the rename to the new reference has nothing
    // in its way.
    test::write_text(picons + "1_0_1_1_2_3_C00000_0_0_0.png", "one");
    run([&](Application& a) {
        Gtk::Window* dialog = edit_service(a, "One");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(entry(*dialog, "sid_entry").get_text(), "1");
        const auto accessible_name = [&](const char* id) {
            return std::string(
                atk_object_get_name(test::widget_in<Gtk::Widget>(*dialog, id).get_accessible()->gobj()));
        };
        EXPECT_EQ(accessible_name("sid_entry"), "SID");
        EXPECT_EQ(accessible_name("pol_combo_box"), "Polarization");
        EXPECT_EQ(entry(*dialog, "video_pid_entry").get_text(), "256");
        EXPECT_EQ(entry(*dialog, "cas_entry").get_text(), "C:0b00");
        EXPECT_TRUE(test::widget_in<Gtk::CheckButton>(*dialog, "new_check_button").get_active());

        entry(*dialog, "sid_entry").set_text("2");
        // The reference follows the SID as it is typed: SID 2 puts 2 into the fourth field, giving
        // "1:0:1:2:2:3:C00000:0:0:0".
        EXPECT_EQ(entry(*dialog, "reference_entry").get_text(), "1:0:1:2:2:3:C00000:0:0:0");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());
        // Apply asks exactly one question, the confirmation; the key change itself raises no
        // further dialog.
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].text, "Are you sure?");

        const auto* document = a.lists().document();
        EXPECT_FALSE(document->find("1:2:3:C00000"));
        ASSERT_TRUE(document->find("2:2:3:C00000"));
        // Both bouquets now point at the new key in their old positions: first in A, second in B.
        EXPECT_EQ(entry_keys(*document, "A:tv"), (std::vector<std::string>{"2:2:3:C00000", "5:2:3:C00000"}));
        EXPECT_EQ(entry_keys(*document, "B:tv"), (std::vector<std::string>{"6:2:3:C00000", "2:2:3:C00000"}));
        EXPECT_TRUE(fs::exists(picons + "1_0_1_2_2_3_C00000_0_0_0.png"));
        EXPECT_FALSE(fs::exists(picons + "1_0_1_1_2_3_C00000_0_0_0.png"));
        const auto sids = test::column_texts(view(a, "services_tree_view"), Column::SRV_SSID);
        // One is the first row of the services list, and its SID column shows the new value padded
        // to four digits.
        EXPECT_EQ(sids.front(), "0002");

        save_and_reload(a);
        // Only the leading SID field of One's services line changes from 0001 to 0002; the name
        // and the "p:" line, with its c:, C: and f: values, are written back unchanged.
        EXPECT_NE(file("lamedb").find("0002:00c00000:0002:0003:1:0\nOne\np:Prov,c:000100,C:0b00,f:40\n"),
                  std::string::npos)
            << file("lamedb");
        EXPECT_EQ(file("userbouquet.a.tv"),
                  "#NAME A\n#SERVICE 1:0:1:2:2:3:C00000:0:0:0:\n#SERVICE 1:0:1:5:2:3:C00000:0:0:0:\n");
        EXPECT_NE(file("userbouquet.b.tv").find("#SERVICE 1:0:1:2:2:3:C00000:0:0:0::My One\n"),
                  std::string::npos)
            << file("userbouquet.b.tv");
        // Checked after the reload, so the new key comes from the files on disk, not from the
        // edited document.
        EXPECT_TRUE(a.lists().document()->find("2:2:3:C00000"));
    });
}

// A picon of the new name belongs to another service: neither file changes, the key moves all the
// same, and the main window says why the picon stayed.
TEST_F(ServiceDetailsTest, PiconOfTheNewNameIsNeverOverwritten) {
    test::write_text(picons + "1_0_1_1_2_3_C00000_0_0_0.png", "one");
    // A second picon already sits under the new reference's file name, so the rename would
    // overwrite it.
    test::write_text(picons + "1_0_1_2_2_3_C00000_0_0_0.png", "other");
    run([&](Application& a) {
        Gtk::Window* dialog = edit_service(a, "One");
        ASSERT_TRUE(dialog);
        entry(*dialog, "sid_entry").set_text("2");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());
        EXPECT_TRUE(a.lists().document()->find("2:2:3:C00000"));
        EXPECT_EQ(read_file(picons + "1_0_1_1_2_3_C00000_0_0_0.png"), "one");
        EXPECT_EQ(read_file(picons + "1_0_1_2_2_3_C00000_0_0_0.png"), "other");
        const auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        // The note reaches the main window's label after the dialog closes, so the label is polled
        // until it names the blocked file.
        EXPECT_TRUE(test::wait_until(
            [&] {
                return std::string(info.get_text()).find("1_0_1_2_2_3_C00000_0_0_0.png") != std::string::npos;
            },
            "the note on the picon"))
            << info.get_text();
    });
}

// Opened from the fav list: the entry's service is edited, an entry with a name of its own keeps
// it, and the services file changes in the name only.
TEST_F(ServiceDetailsTest, NameOnlyEditKeepsKeyAndLine) {
    const std::string before = read_file(folder + "lamedb");
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("B"));
        auto& fav = view(a, "fav_tree_view");
        // Row 1 of B is One's entry with its own name "My One"; editing from the fav list must
        // open One itself.
        select_rows(fav, {1});
        fav.grab_focus();
        a.activate_action("on_edit");
        Gtk::Window* dialog = test::wait_for_window("service_details_dialog");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(entry(*dialog, "name_entry").get_text(), "One");
        const auto selected = a.lists().services().selected_items();
        ASSERT_EQ(selected.size(), 1u) << "the entry's service is selected in the services list";
        EXPECT_EQ(a.lists().document()->record(selected.front()).service(), "One");

        entry(*dialog, "name_entry").set_text("Won");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());
        // The fav list shows the entry's own name, which the service rename does not replace;
        // bouquet A's entry has no own name and so shows "Won".
        EXPECT_EQ(test::column_texts(fav, Column::FAV_SERVICE)[1], "My One") << "the entry's own name stays";
        ASSERT_TRUE(a.lists().show_bouquet_named("A"));
        EXPECT_EQ(test::column_texts(fav, Column::FAV_SERVICE)[0], "Won");

        save_and_reload(a);
        std::string expected = before;
        // Five characters "\nOne\n" become "\nWon\n", so the expected file differs from the old
        // one in the name line only.
        expected.replace(expected.find("\nOne\n"), 5, "\nWon\n");
        const std::string lamedb = file("lamedb");
        // The comparison stops after the last "end\n"; whatever the writer adds after it is left
        // out.
        EXPECT_EQ(lamedb.substr(0, lamedb.rfind("end\n") + 4), expected)
            << "all but the writer's closing comment";
        // A name edit keeps the reference, so B still holds One under the old key.
        EXPECT_NE(file("userbouquet.b.tv").find(ONE), std::string::npos);
    });
}

// Switching transponder editing on lists the other services on the transponder; cancelling
// leaves editing off, confirming lets the save change the transponder of all of them.
TEST_F(ServiceDetailsTest, TransponderEditUpdatesEveryServiceOnIt) {
    run([&](Application& a) {
        Gtk::Window* dialog = edit_service(a, "Two");
        ASSERT_TRUE(dialog);
        auto& edit = test::widget_in<Gtk::Switch>(*dialog, "tr_edit_switch");
        auto& freq = entry(*dialog, "freq_entry");
        // The stored 11720000 is shown as 11720, and the field stays insensitive until transponder
        // editing is switched on.
        EXPECT_EQ(freq.get_text(), "11720");
        EXPECT_FALSE(freq.get_sensitive());

        edit.set_active(true);
        auto* others = test::wait_for_window("tr_services_dialog");
        ASSERT_TRUE(others);
        auto& list = test::widget_in<Gtk::TreeView>(*others, "tr_services_view");
        // The list holds only the other services on transponder 00c00000:0002:0003, One and Three,
        // not Two itself.
        EXPECT_EQ(test::column_texts(list, 0), (std::vector<std::string>{"One", "Three"}));
        // Cancelling must turn the switch back off and leave the transponder fields locked; the
        // second round confirms instead.
        dynamic_cast<Gtk::Dialog&>(*others).response(Gtk::RESPONSE_CANCEL);
        ASSERT_TRUE(
            test::wait_until([] { return !test::find_window("tr_services_dialog"); }, "the list closed"));
        EXPECT_FALSE(edit.get_active());
        EXPECT_FALSE(freq.get_sensitive());

        edit.set_active(true);
        others = test::wait_for_window("tr_services_dialog");
        ASSERT_TRUE(others);
        dynamic_cast<Gtk::Dialog&>(*others).response(Gtk::RESPONSE_OK);
        ASSERT_TRUE(test::wait_until([&] { return edit.get_active(); }, "editing on"));
        EXPECT_TRUE(freq.get_sensitive());
        EXPECT_FALSE(entry(*dialog, "stream_id_entry").get_sensitive()) << "no DVB-S2 options on DVB-S";

        freq.set_text("11740");
        test::widget_in<Gtk::ComboBoxText>(*dialog, "pol_combo_box").set_active_id("V");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());
        auto& services = view(a, "services_tree_view");
        const auto names = test::column_texts(services, Column::SRV_SERVICE);
        const auto freqs = test::column_texts(services, Column::SRV_FREQ);
        // Only Two was edited, yet every service on the shared transponder must show the new
        // frequency.
        for (const char* name : {"One", "Two", "Three"}) {
            const size_t row = std::find(names.begin(), names.end(), name) - names.begin();
            ASSERT_LT(row, freqs.size());
            EXPECT_EQ(freqs[row], "11740") << name;
        }

        save_and_reload(a);
        const std::string lamedb = file("lamedb");
        // The transponder line changes in the frequency (11720000 to 11740000) and in the third
        // field (0 to 1) after V was chosen; the other fields stay.
        EXPECT_NE(lamedb.find("00c00000:0002:0003\n\ts 11740000:27500000:1:2:192:2:0\n/"), std::string::npos)
            << lamedb;
        EXPECT_EQ(lamedb.find("11720000"), std::string::npos) << lamedb;
        EXPECT_NE(lamedb.find("\ts 11385000:30000000:0:3:192:2:0:1:2:0:2:5:1234:1\n"), std::string::npos)
            << "another transponder stays";
    });
}

// The DVB-S2 multistream and DVB-T2 transponders show their values; an edit of the multistream
// transponder keeps the values the user did not touch, and the T2 system stays.
TEST_F(ServiceDetailsTest, MultistreamAndT2TranspondersKeepWhatIsNotEdited) {
    run([&](Application& a) {
        Gtk::Window* dialog = edit_service(a, "Multi");
        ASSERT_TRUE(dialog);
        const auto box = [&](const char* id) {
            return test::widget_in<Gtk::ComboBoxText>(*dialog, id).get_active_id();
        };
        EXPECT_EQ(box("sys_combo_box"), "DVB-S2");
        EXPECT_EQ(entry(*dialog, "stream_id_entry").get_text(), "5");
        EXPECT_EQ(entry(*dialog, "pls_code_entry").get_text(), "1234");
        EXPECT_EQ(box("pls_mode_combo_box"), "Gold");
        test::widget_in<Gtk::Switch>(*dialog, "tr_edit_switch").set_active(true);
        EXPECT_TRUE(entry(*dialog, "stream_id_entry").get_sensitive());
        // 300 is refused as typed and 6 is accepted, which shows the field is checked on each
        // change, not only on apply.
        entry(*dialog, "stream_id_entry").set_text("300");
        EXPECT_TRUE(marked(*dialog, "stream_id_entry"));
        entry(*dialog, "stream_id_entry").set_text("6");
        EXPECT_FALSE(marked(*dialog, "stream_id_entry"));
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());

        dialog = edit_service(a, "Terra");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(box("sys_combo_box"), "DVB-T2");
        // On this transponder the stored 690000000 shows as 690000, and the PID frame is hidden.
        EXPECT_EQ(entry(*dialog, "freq_entry").get_text(), "690000");
        EXPECT_FALSE(test::widget_in<Gtk::Widget>(*dialog, "pids_grid_frame").get_visible());
        test::widget_in<Gtk::Switch>(*dialog, "tr_edit_switch").set_active(true);
        // On the terrestrial transponder the same combo takes the id "7MHz". The save changes only
        // the second field of the t line, from 0 to 1.
        test::widget_in<Gtk::ComboBoxText>(*dialog, "pol_combo_box").set_active_id("7MHz");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());

        save_and_reload(a);
        const std::string lamedb = file("lamedb");
        // Only the stream id field changes from 5 to 6; the PLS code 1234 and the other untouched
        // values are written as they were read.
        EXPECT_NE(lamedb.find("\ts 11385000:30000000:0:3:192:2:0:1:2:0:2:6:1234:1\n"), std::string::npos)
            << lamedb;
        EXPECT_NE(lamedb.find("\tt 690000000:1:5:5:3:2:4:4:2:0:1:0\n"), std::string::npos) << lamedb;
    });
}

// What cannot be stored is marked as it is typed and refused on saving; a key another service
// holds is asked about, and a No leaves everything as it was with the dialog open.
TEST_F(ServiceDetailsTest, RefusalsAndTakenKey) {
    run([&](Application& a) {
        Gtk::Window* dialog = edit_service(a, "One");
        ASSERT_TRUE(dialog);
        // Commas between CAS entries and a three-digit value are accepted, while a semicolon
        // separator marks the field.
        entry(*dialog, "cas_entry").set_text("C:0B00,C:500");
        EXPECT_FALSE(marked(*dialog, "cas_entry"));
        entry(*dialog, "cas_entry").set_text("C:0B00;C:0500");
        EXPECT_TRUE(marked(*dialog, "cas_entry"));
        // A SID of 70000 is marked, so apply now has two invalid fields and must refuse.
        entry(*dialog, "sid_entry").set_text("70000");
        EXPECT_TRUE(marked(*dialog, "sid_entry"));
        click(*dialog, "apply_button");
        ASSERT_TRUE(test::wait_until([&] { return !dialogs.requests.empty(); }, "the refusal"));
        EXPECT_EQ(dialogs.requests[0].type, DialogType::ERROR);
        EXPECT_EQ(dialogs.requests[0].text, "Error. Verify the data!");
        // The refusal keeps the same dialog window open with the values typed.
        EXPECT_EQ(test::find_window("service_details_dialog"), dialog);

        entry(*dialog, "cas_entry").set_text("C:0B00");
        // SID 5 gives key "5:2:3:C00000", which Two already holds, so apply passes the checks and
        // reaches the question about the taken key.
        entry(*dialog, "sid_entry").set_text("5");  // the key of "Two"
        dialogs.requests.clear();
        // Yes to the save, no to the taken key.
        ui::set_dialog_script([&](const DialogRequest& request) {
            dialogs.requests.push_back(request);
            return DialogResult{dialogs.requests.size() == 1 ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL, {}};
        });
        // The document's revision is compared after the answer to show that nothing was applied to
        // the lists.
        const auto revision = a.lists().document()->revision();
        click(*dialog, "apply_button");
        ASSERT_TRUE(test::wait_until([&] { return dialogs.requests.size() == 2; }, "the key question"));
        test::idle_round();  // the answer's callback
        EXPECT_EQ(dialogs.requests[1].text, "A similar service is already in this list!\n\n\tAre you sure?");
        EXPECT_EQ(a.lists().document()->revision(), revision);
        EXPECT_EQ(test::find_window("service_details_dialog"), dialog);
        click(*dialog, "cancel_button");
        ASSERT_TRUE(closed());
        // Closing with Cancel after the refused key leaves One under its original key.
        EXPECT_TRUE(a.lists().document()->find("1:2:3:C00000"));
    });
}

// Add mode starts with the identifiers empty and marked; its Create refuses them.
TEST_F(ServiceDetailsTest, AddModeStartsEmpty) {
    run([&](Application& a) {
        auto& item = get_widget<Gtk::MenuItem>(a.builder(), "services_add_new_popup_item");
        select_rows(view(a, "services_tree_view"), {0});
        // Sensitivity is recomputed by hand after the selection, so the add item is enabled before
        // it is activated.
        a.lists().update_sensitivity(ListRole::SERVICES);
        ASSERT_TRUE(item.get_sensitive());
        item.activate();
        Gtk::Window* dialog = test::wait_for_window("service_details_dialog");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(test::widget_in<Gtk::Widget>(*dialog, "create_button").get_visible());
        EXPECT_FALSE(test::widget_in<Gtk::Widget>(*dialog, "apply_button").get_visible());
        EXPECT_TRUE(marked(*dialog, "sid_entry"));
        // In add mode the transponder switch starts on, so the transponder fields can be filled
        // for the new service.
        EXPECT_TRUE(test::widget_in<Gtk::Switch>(*dialog, "tr_edit_switch").get_active());
        // Create with the identifiers still empty must be refused with the same error as a bad
        // edit.
        click(*dialog, "create_button");
        ASSERT_TRUE(test::wait_until([&] { return !dialogs.requests.empty(); }, "the refusal"));
        EXPECT_EQ(dialogs.requests[0].text, "Error. Verify the data!");
        click(*dialog, "cancel_button");
        ASSERT_TRUE(closed());
    });
}

// A Neutrino satellite service: no flags, PIDs or DVB-S2 options; a name edit changes that name
// in the services file and nothing else.
TEST_F(ServiceDetailsTest, NeutrinoServiceNameEdit) {
    // The folder now points at the second profile's folder, so file() reads what this profile's
    // saves write.
    folder = make_profile(1, "neutrino-pathauf-astra192");
    run([&](Application& a) {
        // Nothing is unsaved yet: the window's word tells when the save, which follows the
        // question's answer, is done.
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        info.set_text("");
        a.activate_action("on_data_save");
        ASSERT_TRUE(test::wait_until(
            [&] {
                return !a.lists().saving() && info.get_text().raw().starts_with("The lists were saved into");
            },
            "the first save"));
        // The file is captured after a first save, so the comparison below sees only what the
        // rename changed, not the writer's own formatting.
        const std::string before = file("services.xml");
        ASSERT_NE(before.find(" n=\"Mainfranken HD\""), std::string::npos);

        Gtk::Window* dialog = edit_service(a, "Mainfranken HD");
        ASSERT_TRUE(dialog);
        // Flags, PIDs and the namespace field are hidden for this service, so only the fields this
        // format stores can be edited.
        EXPECT_FALSE(test::widget_in<Gtk::Widget>(*dialog, "flags_box").get_visible());
        EXPECT_FALSE(test::widget_in<Gtk::Widget>(*dialog, "pids_grid_frame").get_visible());
        EXPECT_FALSE(test::widget_in<Gtk::Widget>(*dialog, "namespace_entry").get_visible());
        EXPECT_EQ(entry(*dialog, "sid_entry").get_text(), "5900");  // 0x170c
        entry(*dialog, "name_entry").set_text("Mainfranken");
        click(*dialog, "apply_button");
        ASSERT_TRUE(closed());

        a.activate_action("on_data_save");
        ASSERT_TRUE(test::wait_until([&] { return !a.lists().saving() && !a.lists().has_unsaved_changes(); },
                                     "the save"));
        std::string expected = before;
        // The replaced text ` n="Mainfranken HD"` is 19 characters long. The expected file is the
        // earlier save with that attribute alone renamed.
        expected.replace(expected.find(" n=\"Mainfranken HD\""), 19, " n=\"Mainfranken\"");
        EXPECT_EQ(file("services.xml"), expected);
    });
}

}  // namespace
}  // namespace brenvik::ui
