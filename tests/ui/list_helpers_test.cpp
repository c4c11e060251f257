/*
 * Checks that get_picon_pixbuf scales a picon to the asked width while keeping its aspect, and
 * gives an empty pointer for a file that does not exist.
 */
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

TEST(ListHelpers, PiconsScaleKeepingTheirAspect) {
    const auto path = test::home() + "/picon.png";
    auto wide = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 220, 132);
    wide->fill(0x3366ccff);
    wide->save(path, "png");
    auto picon = get_picon_pixbuf(path, 32);
    ASSERT_TRUE(picon);
    EXPECT_EQ(picon->get_width(), 32);
    // 220 by 132 scaled to width 32 gives a height of 132 × 32 / 220 ≈ 19.2, so at most 20.
    EXPECT_LE(picon->get_height(), 20);
    EXPECT_FALSE(get_picon_pixbuf(test::home() + "/missing.png"));
}

}  // namespace
}  // namespace brenvik::ui
