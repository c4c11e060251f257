#include "ui/list_helpers.h"

#include <gtest/gtest.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treemodelfilter.h>
#include <gtkmm/treemodelsort.h>

#include "app_harness.h"
#include "test_env.h"
#include "ui/builder.h"

namespace brenvik::ui {
namespace {

struct OneColumn : Gtk::TreeModelColumnRecord {
    OneColumn() { add(name); }
    Gtk::TreeModelColumn<Glib::ustring> name;
};

// The services view shows a sort model over a filter model over the store; rows picked in the
// view must map back to the store's rows.
TEST(ListHelpers, SortedAndFilteredRowsMapToTheBaseModel) {
    OneColumn columns;
    auto store = Gtk::ListStore::create(columns);
    for (const char* name : {"Das Erste", "arte", "ZDF", "3sat", "BBC One"}) {
        (*store->append())[columns.name] = name;
    }
    auto filter = Gtk::TreeModelFilter::create(store);
    filter->set_visible_func([&](const Gtk::TreeModel::const_iterator& row) {
        return Glib::ustring((*row)[columns.name]) != "arte";
    });
    auto sort = Gtk::TreeModelSort::create(filter);
    sort->set_sort_column(columns.name, Gtk::SORT_DESCENDING);

    EXPECT_EQ(get_base_model(sort), Glib::RefPtr<Gtk::TreeModel>(store));
    EXPECT_EQ(get_base_model(store), Glib::RefPtr<Gtk::TreeModel>(store));

    // Descending and without "arte": ZDF, Das Erste, BBC One, 3sat.
    const std::vector<Gtk::TreeModel::Path> shown = {Gtk::TreeModel::Path("0"), Gtk::TreeModel::Path("3")};
    const auto base = get_base_paths(shown, sort);
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(Glib::ustring((*store->get_iter(base[0]))[columns.name]), "ZDF");
    EXPECT_EQ(Glib::ustring((*store->get_iter(base[1]))[columns.name]), "3sat");

    const auto rows = get_base_itrs({sort->get_iter("1")}, sort);
    EXPECT_EQ(Glib::ustring((*rows[0])[columns.name]), "Das Erste");
    EXPECT_EQ(get_base_paths(shown, store), shown) << "an unwrapped model's paths stay as they are";
}

TEST(ListHelpers, ModelsAreKnownByTheirUiId) {
    const auto path = test::home() + "/models.ui";
    test::write_text(path, R"(<interface>
  <object class="GtkListStore" id="fav_list_store"><columns><column type="gchararray"/></columns></object>
  <object class="GtkTreeView" id="view"><property name="model">fav_list_store</property></object>
  <object class="GtkTreeView" id="empty_view"/>
</interface>)");
    auto builder = get_builder(path);
    auto [id, model] = get_model_data(get_widget<Gtk::TreeView>(builder, "view"));
    EXPECT_EQ(id, "fav_list_store");
    EXPECT_TRUE(model);
    auto [no_id, no_model] = get_model_data(get_widget<Gtk::TreeView>(builder, "empty_view"));
    EXPECT_EQ(no_id, "");
    EXPECT_FALSE(no_model);
}

TEST(ListHelpers, OnlyOneSelectedItemOrAnExplanation) {
    test::DialogRecorder dialogs;
    EXPECT_TRUE(is_only_one_item_selected({Gtk::TreeModel::Path("2")}, nullptr));
    EXPECT_FALSE(is_only_one_item_selected({}, nullptr));
    EXPECT_FALSE(is_only_one_item_selected({Gtk::TreeModel::Path("1"), Gtk::TreeModel::Path("2")}, nullptr));
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].text, "No selected item!");
    EXPECT_EQ(dialogs.requests[1].text, "Please, select only one item!");
}

TEST(ListHelpers, PiconsScaleKeepingTheirAspect) {
    const auto path = test::home() + "/picon.png";
    auto wide = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 220, 132);
    wide->fill(0x3366ccff);
    wide->save(path, "png");
    auto picon = get_picon_pixbuf(path, 32);
    ASSERT_TRUE(picon);
    EXPECT_EQ(picon->get_width(), 32);
    EXPECT_LE(picon->get_height(), 20);
    EXPECT_FALSE(get_picon_pixbuf(test::home() + "/missing.png"));
}

}  // namespace
}  // namespace brenvik::ui
