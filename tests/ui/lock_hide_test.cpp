// The parental lock and the hidden flag from the keyboard, on a real set: what the save writes.
#include <gtest/gtest.h>

#include <set>

#include "base/files.h"
#include "base/text.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "ui/columns.h"

namespace brenvik::ui {
namespace {

std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> lines;
    for (const auto line : split(text, "\n")) {
        if (!line.empty()) {
            lines.emplace(line);
        }
    }
    return lines;
}

class LockHideTest : public MainListsTest {
protected:
    // Saves the lists as they are and waits for the files.
    static void save(Application& a) {
        a.lists().save();
        ASSERT_TRUE(test::wait_until([&] { return !a.lists().saving(); }, "the save"));
    }
};

// Ctrl+L on two services and Ctrl+H on two others of the services list: the saved lock list
// gains exactly their references, and the services file changes in exactly their flags, as
// another save of the same set without the edit shows; opened again, the marks are there.
TEST_F(LockHideTest, KeysOnServicesAreSavedExactly) {
    const std::string folder =
        make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia", R"(, "backup_before_save": false)");
    std::vector<std::string> locked_keys;
    std::vector<std::string> hidden_keys;
    std::set<std::string> new_references;
    std::string expected_lamedb;
    std::string before_blacklist;
    run([&](Application& a) {
        save(a);  // the writer's own form of the set: what an edit is compared with
        expected_lamedb = read_file(folder + "lamedb");
        before_blacklist = read_file(folder + "blacklist");

        const auto* document = a.lists().document();
        auto& services = view(a, "services_tree_view");
        auto& model = a.lists().services().model();
        std::vector<int> to_lock;
        std::vector<int> to_hide;
        for (size_t row = 0; row < model.size() && (to_lock.size() < 2 || to_hide.size() < 2); ++row) {
            const Service& service = document->record(model.item(row));
            if (service.locked || service.hide || service.picon_id().empty()) {
                continue;
            }
            const std::string tail(service.flags_cas());
            if (to_lock.size() < 2) {
                to_lock.push_back(static_cast<int>(row));
                locked_keys.emplace_back(service.fav_id());
                // The reference, as the picon's name spells it with "_" for ":".
                std::string reference(service.picon_id().substr(0, service.picon_id().size() - 4));
                std::replace(reference.begin(), reference.end(), '_', ':');
                new_references.insert(reference + ":");
            } else if (tail.size() > 2 && tail.starts_with("p:") && tail.find("f:") == std::string::npos) {
                to_hide.push_back(static_cast<int>(row));
                hidden_keys.emplace_back(service.fav_id());
                const std::string entry = std::string(service.data_id()) + "\n" +
                                          std::string(service.service()) + "\n" + tail + "\n";
                const auto at = expected_lamedb.find(entry);
                ASSERT_NE(at, std::string::npos) << entry;
                expected_lamedb.insert(at + entry.size() - 1, ",f:02");
            }
        }
        ASSERT_EQ(to_lock.size(), 2U);
        ASSERT_EQ(to_hide.size(), 2U);

        select_rows(services, to_lock);
        test::send_key(services, test::keycode_of(services, GDK_KEY_l), GDK_CONTROL_MASK);
        select_rows(services, to_hide);
        test::send_key(services, test::keycode_of(services, GDK_KEY_h), GDK_CONTROL_MASK);
        EXPECT_TRUE(a.lists().has_unsaved_changes());
        save(a);

        loads = 0;
        a.activate_action("open_data");
        ASSERT_TRUE(test::wait_until([&] { return loads > 0; }, "the reopened set"));
        const auto* reopened = a.lists().document();
        for (const auto& key : locked_keys) {
            const auto id = reopened->find(key);
            ASSERT_TRUE(id.has_value()) << key;
            EXPECT_TRUE(reopened->record(*id).locked) << key;
        }
        for (const auto& key : hidden_keys) {
            const auto id = reopened->find(key);
            ASSERT_TRUE(id.has_value()) << key;
            EXPECT_TRUE(reopened->record(*id).hide) << key;
        }
    });
    ASSERT_EQ(new_references.size(), 2U);
    EXPECT_EQ(read_file(folder + "lamedb"), expected_lamedb);
    auto expected_blacklist = lines_of(before_blacklist);
    for (const auto& reference : new_references) {
        EXPECT_FALSE(expected_blacklist.contains(reference)) << reference;
        expected_blacklist.insert(reference);
    }
    EXPECT_EQ(lines_of(read_file(folder + "blacklist")), expected_blacklist);
}

// In the fav list the keys act on the entries' services; a second Ctrl+L unlocks them again.
TEST_F(LockHideTest, KeysOnEntriesAndSecondPressUndoes) {
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    run([&](Application& a) {
        const auto* document = a.lists().document();
        const auto& group = document->groups().at(0);
        ASSERT_FALSE(group.bouquets.empty());
        ASSERT_TRUE(a.lists().show_bouquet_named(group.bouquets.front().bouquet.name));
        auto& fav = view(a, "fav_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
        const auto& records = document->bouquet(group.bouquets.front().key())->records;
        ASSERT_GE(records.size(), 2U);
        ASSERT_FALSE(document->record(records[0]).locked);
        select_rows(fav, {0, 1});
        test::send_key(fav, test::keycode_of(fav, GDK_KEY_l), GDK_CONTROL_MASK);
        EXPECT_TRUE(document->record(records[0]).locked);
        EXPECT_TRUE(document->record(records[1]).locked);
        EXPECT_NE(document->blacklist().size(), 0U);
        test::send_key(fav, test::keycode_of(fav, GDK_KEY_l), GDK_CONTROL_MASK);
        EXPECT_FALSE(document->record(records[0]).locked);
        EXPECT_FALSE(document->record(records[1]).locked);
    });
}

// In a Neutrino list the keys mark the bouquet shown, in the tree too, whatever list has the focus.
TEST_F(LockHideTest, NeutrinoMarksTheBouquetShown) {
    make_profile(1, "neutrino-pathauf-astra192");
    run([&](Application& a) {
        const auto* document = a.lists().document();
        const auto& bouquet = document->groups().at(1).bouquets.at(0);
        const std::string key = bouquet.key();
        const bool locked = bouquet.bouquet.locked;
        const bool hidden = bouquet.bouquet.hidden;
        ASSERT_TRUE(a.lists().show_bouquet_named(bouquet.bouquet.name));
        auto& fav = view(a, "fav_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
        test::send_key(fav, test::keycode_of(fav, GDK_KEY_l), GDK_CONTROL_MASK);
        test::send_key(fav, test::keycode_of(fav, GDK_KEY_h), GDK_CONTROL_MASK);
        const auto* marked = a.lists().document()->bouquet(key);
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->bouquet.locked, !locked);
        EXPECT_EQ(marked->bouquet.hidden, !hidden);
        EXPECT_TRUE(a.lists().has_unsaved_changes());
        // The tree shows the marks: the bouquet's row has the lock and the hidden icons now.
        auto& tree = view(a, "bouquets_tree_view");
        auto model = tree.get_model();
        const auto row = model->get_iter(Gtk::TreeModel::Path("1:0"));
        ASSERT_TRUE(row);
        Glib::RefPtr<Gdk::Pixbuf> lock_icon;
        Glib::RefPtr<Gdk::Pixbuf> hidden_icon;
        row->get_value(Column::BQ_LOCKED, lock_icon);
        row->get_value(Column::BQ_HIDDEN, hidden_icon);
        EXPECT_EQ(static_cast<bool>(lock_icon), !locked);
        EXPECT_EQ(static_cast<bool>(hidden_icon), !hidden);
    });
}

}  // namespace
}  // namespace brenvik::ui
