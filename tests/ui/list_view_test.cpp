#include "ui/list/list_view.h"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk-a11y.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "driver.h"
#include "stderr_capture.h"
#include "test_env.h"
#include "ui/builder.h"

namespace brenvik::ui {
namespace {

struct TwoColumns : Gtk::TreeModelColumnRecord {
    TwoColumns() {
        add(name);
        add(kind);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::ustring> kind;
};

// A list view as the UI files declare one: an icon and a text in the first column, a text in the
// second, an accessible name, rows of one height (as the main window's lists have).
const char* const kListUi = R"(<interface>
  <object class="GtkListStore" id="store">
    <columns><column type="gchararray"/><column type="gchararray"/></columns>
  </object>
  <object class="BrenvikListView" id="view">
    <property name="visible">True</property>
    <property name="model">store</property>
    <property name="fixed_height_mode">True</property>
    <child internal-child="accessible">
      <object class="AtkObject"><property name="AtkObject::accessible-name">Services</property></object>
    </child>
    <child internal-child="selection"><object class="GtkTreeSelection"><property name="mode">multiple</property></object></child>
    <child>
      <object class="GtkTreeViewColumn">
        <property name="title">Service</property>
        <property name="sizing">fixed</property>
        <property name="fixed_width">150</property>
        <child><object class="GtkCellRendererPixbuf"><property name="icon-name">tv-symbolic</property></object></child>
        <child><object class="GtkCellRendererText"/><attributes><attribute name="text">0</attribute></attributes></child>
      </object>
    </child>
    <child>
      <object class="GtkTreeViewColumn">
        <property name="title">Type</property>
        <property name="sizing">fixed</property>
        <property name="fixed_width">100</property>
        <child><object class="GtkCellRendererText"/><attributes><attribute name="text">1</attribute></attributes></child>
      </object>
    </child>
  </object>
</interface>)";

std::string text_of(AtkObject* cell) {
    gchar* chars = atk_text_get_text(ATK_TEXT(cell), 0, -1);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

std::string cell_text(AtkObject* table, int row, int column) {
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, column);
    if (!cell) {
        return "<none>";
    }
    std::string text = text_of(cell);
    g_object_unref(cell);
    return text;
}

// Counts the emissions of a signal of an object, whatever its parameters, and keeps the first
// parameter of the last one (a number or a pointer).
struct SignalCount {
    SignalCount(gpointer object, const char* name) : object_(object) {
        GClosure* closure = g_closure_new_simple(sizeof(GClosure), this);
        g_closure_set_marshal(
            closure, [](GClosure* closure, GValue*, guint count, const GValue* values, gpointer, gpointer) {
                auto* self = static_cast<SignalCount*>(closure->data);
                ++self->count;
                if (count > 1 && G_VALUE_HOLDS_INT(&values[1])) {
                    self->number = g_value_get_int(&values[1]);
                } else if (count > 1 && G_VALUE_HOLDS_POINTER(&values[1])) {
                    self->pointer = g_value_get_pointer(&values[1]);
                }
            });
        handler_ = g_signal_connect_closure(object, name, closure, FALSE);
    }
    // The object outlives the count (the fixture's view): it must not write here afterwards.
    ~SignalCount() { g_signal_handler_disconnect(object_, handler_); }
    SignalCount(const SignalCount&) = delete;
    SignalCount& operator=(const SignalCount&) = delete;

    int count = 0;
    int number = -1;
    gpointer pointer = nullptr;

private:
    gpointer object_;
    gulong handler_ = 0;
};

class ListViewTest : public testing::Test {
protected:
    void SetUp() override {
        const auto path = test::home() + "/list.ui";
        test::write_text(path, kListUi);
        builder_ = get_builder(path);
        view_ = &get_widget<Gtk::TreeView>(builder_, "view");
        store_ = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(builder_->get_object("store"));
        for (int i = 0; i < 1000; ++i) {
            auto row = *store_->append();
            row[columns_.name] = "Service " + std::to_string(i);
            row[columns_.kind] = i % 2 ? "Radio" : "TV";
        }
        window_.set_default_size(400, 300);
        scroller_.add(*view_);
        window_.add(scroller_);
        bool drawn = false;
        auto draws = view_->signal_draw().connect_notify(
            [&drawn](const Cairo::RefPtr<Cairo::Context>&) { drawn = true; }, true);
        window_.show_all();
        // Settled: the rows drawn, and the window where it was at the last look, the display
        // having answered every request made so far (the window is placed after it is shown).
        int last_x = -1;
        int last_y = -1;
        bool still = false;
        bool rows_shown = false;
        const bool shown = test::wait_until(
            [&] {
                Gtk::TreeModel::Path first;
                Gtk::TreeModel::Path last;
                window_.get_display()->sync();
                int x = -2;
                int y = -2;
                window_.get_window()->get_origin(x, y);
                still = x == last_x && y == last_y;
                last_x = x;
                last_y = y;
                rows_shown = view_->get_visible_range(first, last) && last[0] > 0;
                return drawn && still && rows_shown;
            },
            "the list shown");
        if (!shown) {
            ADD_FAILURE() << "drawn " << drawn << ", placed " << still << ", rows shown " << rows_shown;
        }
        draws.disconnect();
        table_ = gtk_widget_get_accessible(GTK_WIDGET(view_->gobj()));
    }

    TwoColumns columns_;
    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::TreeView* view_ = nullptr;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::Window window_;
    Gtk::ScrolledWindow scroller_;
    AtkObject* table_ = nullptr;
};

// A screen reader reads the list as a table: headers first, then the cells row by row, each cell
// the text its column shows.
TEST_F(ListViewTest, ReadsAsATableOfTheRowsShown) {
    ASSERT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(view_->gobj(), list_view_get_type()));
    EXPECT_EQ(atk_object_get_role(table_), ATK_ROLE_TABLE);
    EXPECT_STREQ(atk_object_get_name(table_), "Services");
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table_)), 1000);
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table_)), 2);
    EXPECT_EQ(atk_object_get_n_accessible_children(table_), 1001 * 2);
    EXPECT_STREQ(atk_table_get_column_description(ATK_TABLE(table_), 1), "Type");
    EXPECT_EQ(cell_text(table_, 0, 0), "Service 0");
    EXPECT_EQ(cell_text(table_, 999, 1), "Radio");
    EXPECT_EQ(cell_text(table_, 1000, 0), "<none>");

    // Child 2 * (7 + 1) + 1 is row 7's second cell; child 0 the first column's header.
    AtkObject* cell = atk_object_ref_accessible_child(table_, 17);
    ASSERT_TRUE(cell);
    EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL);
    EXPECT_EQ(atk_object_get_parent(cell), table_);
    EXPECT_EQ(atk_object_get_index_in_parent(cell), 17);
    EXPECT_EQ(text_of(cell), "Radio");
    gint row = -1;
    gint column = -1;
    atk_table_cell_get_position(ATK_TABLE_CELL(cell), &row, &column);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(7, 1));
    AtkObject* header = atk_object_ref_accessible_child(table_, 0);
    EXPECT_EQ(header, atk_table_get_column_header(ATK_TABLE(table_), 0));
    EXPECT_EQ(atk_object_get_role(header), ATK_ROLE_TABLE_COLUMN_HEADER);
    g_object_unref(header);

    // Cells lie where the rows are drawn, and a screen reader finds them there; a row far below
    // is not showing.
    AtkObject* first = atk_table_ref_at(ATK_TABLE(table_), 0, 0);
    AtkObject* second = atk_table_ref_at(ATK_TABLE(table_), 1, 0);
    AtkObject* far = atk_table_ref_at(ATK_TABLE(table_), 900, 0);
    gint x0, y0, w0, h0, x1, y1, w1, h1, x7, y7, w7, h7;
    atk_component_get_extents(ATK_COMPONENT(first), &x0, &y0, &w0, &h0, ATK_XY_WINDOW);
    atk_component_get_extents(ATK_COMPONENT(second), &x1, &y1, &w1, &h1, ATK_XY_WINDOW);
    atk_component_get_extents(ATK_COMPONENT(cell), &x7, &y7, &w7, &h7, ATK_XY_WINDOW);
    EXPECT_GT(h0, 0);
    EXPECT_EQ(y7, y0 + 7 * (y1 - y0));
    EXPECT_GE(x7, x0 + w0);
    AtkObject* at_point =
        atk_component_ref_accessible_at_point(ATK_COMPONENT(table_), x7 + 1, y7 + 1, ATK_XY_WINDOW);
    EXPECT_EQ(at_point, cell);
    if (at_point) {
        g_object_unref(at_point);
    }
    g_object_unref(second);
    AtkStateSet* first_states = atk_object_ref_state_set(first);
    AtkStateSet* far_states = atk_object_ref_state_set(far);
    EXPECT_TRUE(atk_state_set_contains_state(first_states, ATK_STATE_SHOWING));
    EXPECT_FALSE(atk_state_set_contains_state(far_states, ATK_STATE_SHOWING));
    g_object_unref(first_states);
    g_object_unref(far_states);
    g_object_unref(first);
    g_object_unref(far);
    g_object_unref(cell);

    // A hidden column is not read.
    view_->get_column(0)->set_visible(false);
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table_)), 1);
    EXPECT_EQ(cell_text(table_, 0, 0), "TV");
}

// A change of many rows is one signal, not one per cell; a row added or removed one; the cells
// given out before a change are defunct after it.
TEST_F(ListViewTest, TellsOfAChangeInOneSignal) {
    SignalCount children(table_, "children-changed");
    SignalCount model_changed(table_, "model-changed");
    SignalCount inserted(table_, "row-inserted");
    SignalCount deleted(table_, "row-deleted");
    SignalCount reordered(table_, "row-reordered");
    AtkObject* before = atk_table_ref_at(ATK_TABLE(table_), 3, 0);

    view_->unset_model();
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table_)), 0);
    view_->set_model(store_);
    EXPECT_EQ(model_changed.count, 2);
    EXPECT_EQ(children.count, 0);
    AtkStateSet* states = atk_object_ref_state_set(before);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    g_object_unref(before);

    (*store_->append())[columns_.name] = "Added";
    EXPECT_EQ(inserted.count, 1);
    EXPECT_EQ(inserted.number, 1000);
    EXPECT_EQ(cell_text(table_, 1000, 0), "Added");
    store_->erase(store_->children().begin());
    EXPECT_EQ(deleted.count, 1);
    EXPECT_EQ(cell_text(table_, 0, 0), "Service 1");
    store_->set_sort_column(columns_.name, Gtk::SORT_DESCENDING);
    EXPECT_EQ(reordered.count, 1);
    EXPECT_EQ(cell_text(table_, 0, 0), "Service 999");
    EXPECT_EQ(children.count, 0);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table_)), 1000);
}

// What the accessible takes from the toolkit's own tree view accessible is its type alone. A view
// told by its model that a row changed fetches its accessible (gtk_widget_get_accessible, so this
// one), casts it to GtkTreeViewAccessible, looks for the row's cells in that type's own cache of
// cells (empty here: this accessible never makes the toolkit's cells) and emits
// "visible-data-changed" on it. An accessible of another type would warn of an invalid cast and
// have memory that is not its own read as that cache. The view's other changes (rows added or
// removed, columns, focus) reach the toolkit's accessible only through the widget's own pointer
// to it, which GtkWidget's get_accessible sets and this view's does not: they stay silent
// (TellsOfAChangeInOneSignal counts no "children-changed"). A toolkit that changed either way
// fails one of these tests.
TEST_F(ListViewTest, AChangedRowIsToldThroughTheToolkitsType) {
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(table_, GTK_TYPE_TREE_VIEW_ACCESSIBLE));
    SignalCount visible_data(table_, "visible-data-changed");
    SignalCount children(table_, "children-changed");
    test::StderrCapture log;
    (*store_->children()[2])[columns_.name] = "Renamed";
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(visible_data.count, 1);
    EXPECT_EQ(children.count, 0);
    EXPECT_EQ(cell_text(table_, 2, 0), "Renamed");
}

// The table follows the view's cursor and selection, and a screen reader can select rows and
// activate one through it.
TEST_F(ListViewTest, FollowsTheCursorAndTheSelection) {
    SignalCount descendant(table_, "active-descendant-changed");
    SignalCount selection_changed(table_, "selection-changed");
    // The window takes the keyboard, as the user's click on it gives it.
    window_.get_window()->focus(GDK_CURRENT_TIME);
    view_->grab_focus();
    ASSERT_TRUE(test::wait_until([&] { return view_->has_focus(); }, "the list focused"));
    view_->set_cursor(Gtk::TreeModel::Path("5"), *view_->get_column(1), false);
    ASSERT_TRUE(test::wait_until([&] { return descendant.count > 0; }, "the focused cell told"));
    auto* focused = static_cast<AtkObject*>(descendant.pointer);
    ASSERT_TRUE(focused);
    EXPECT_EQ(atk_object_get_index_in_parent(focused), (5 + 1) * 2 + 1);
    EXPECT_TRUE(atk_table_is_row_selected(ATK_TABLE(table_), 5));
    // The cursor on the next row: the focus follows, and the list keeps it.
    const int before = descendant.count;
    view_->set_cursor(Gtk::TreeModel::Path("6"), *view_->get_column(1), false);
    ASSERT_TRUE(test::wait_until([&] { return descendant.count > before; }, "the next focused cell told"));
    auto* next = static_cast<AtkObject*>(descendant.pointer);
    EXPECT_EQ(atk_object_get_index_in_parent(next), (6 + 1) * 2 + 1);
    AtkStateSet* states = atk_object_ref_state_set(next);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
    g_object_unref(states);
    EXPECT_TRUE(view_->has_focus());
    EXPECT_GE(selection_changed.count, 1);

    // Selecting through the table: row 8's first cell, then the whole list cleared.
    ASSERT_TRUE(atk_selection_add_selection(ATK_SELECTION(table_), (8 + 1) * 2));
    std::vector<Gtk::TreeModel::Path> selected;
    for (const auto& path : view_->get_selection()->get_selected_rows()) {
        selected.push_back(path);
    }
    EXPECT_EQ(selected,
              (std::vector<Gtk::TreeModel::Path>{Gtk::TreeModel::Path("6"), Gtk::TreeModel::Path("8")}));
    gint* rows = nullptr;
    ASSERT_EQ(atk_table_get_selected_rows(ATK_TABLE(table_), &rows), 2);
    EXPECT_EQ(std::vector<int>(rows, rows + 2), (std::vector<int>{6, 8}));
    g_free(rows);
    AtkObject* second = atk_selection_ref_selection(ATK_SELECTION(table_), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(text_of(second), "Service 8");
    g_object_unref(second);
    EXPECT_TRUE(atk_selection_clear_selection(ATK_SELECTION(table_)));
    EXPECT_EQ(view_->get_selection()->count_selected_rows(), 0);

    Gtk::TreeModel::Path activated;
    view_->signal_row_activated().connect(
        [&](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { activated = path; });
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table_), 9, 0);
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(cell)), 1);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(cell), 0));
    EXPECT_EQ(activated, Gtk::TreeModel::Path("9"));
    g_object_unref(cell);
}

}  // namespace
}  // namespace brenvik::ui
