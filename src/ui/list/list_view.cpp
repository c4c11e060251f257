#include "ui/list/list_view.h"

#include "ui/list/list_accessible.h"

namespace brenvik::ui {
namespace {

using list_a11y::as_table;
using list_a11y::parent_class_of;
using list_a11y::release_table;

struct BrenvikListView {
    GtkTreeView parent_instance;
};
struct BrenvikListViewClass {
    GtkTreeViewClass parent_class;
};

GType brenvik_list_view_get_type();

GQuark accessible_quark() {
    static const GQuark quark = g_quark_from_static_string("brenvik-list-accessible");
    return quark;
}

// Takes the place of GtkWidget's own, which would make the toolkit's tree view accessible and
// keep it where the view's every row change reaches it.
AtkObject* view_get_accessible(GtkWidget* widget) {
    auto* accessible = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), accessible_quark()));
    if (!accessible) {
        accessible = ATK_OBJECT(
            g_object_new(list_a11y::brenvik_list_accessible_get_type(), "widget", widget, nullptr));
        g_object_set_qdata(G_OBJECT(widget), accessible_quark(), accessible);
        atk_object_initialize(accessible, widget);
    }
    return accessible;
}

// Signal handlers are gone by now, so nothing asks for the accessible again.
void view_finalize(GObject* object) {
    if (auto* accessible = static_cast<AtkObject*>(g_object_steal_qdata(object, accessible_quark()))) {
        release_table(as_table(accessible));
        gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
        g_object_unref(accessible);
    }
    parent_class_of<GObjectClass>(brenvik_list_view_get_type())->finalize(object);
}

G_DEFINE_TYPE(BrenvikListView, brenvik_list_view, GTK_TYPE_TREE_VIEW)

void brenvik_list_view_init(BrenvikListView*) {}

void brenvik_list_view_class_init(BrenvikListViewClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = view_finalize;
    GTK_WIDGET_CLASS(klass)->get_accessible = view_get_accessible;
}

}  // namespace

GType list_view_get_type() {
    return brenvik_list_view_get_type();
}

}  // namespace brenvik::ui
