/*
 * Checks that DefaultDict makes a missing value from its key with the given function, stores it,
 * and hands back that stored value on later lookups.
 */
#include "base/default_dict.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvik {
namespace {

TEST(DefaultDict, MissingKeysAreMadeOnceFromTheKeyAndStored) {
    int made = 0;
    DefaultDict<std::string, std::string> names([&](const std::string& key) {
        ++made;
        return "name of " + key;
    });
    EXPECT_FALSE(names.contains("a"));
    EXPECT_EQ(names["a"], "name of a");
    EXPECT_EQ(names.get("a", "ignored"), "name of a");
    EXPECT_EQ(names.get("b", "ignored"), "name of b") << "get ignores the default it is given";
    // Two, not three: the second lookup of "a" finds the stored value.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(names.size(), 2u);
    names["a"] = "changed";
    EXPECT_EQ(names["a"], "changed");
}

}  // namespace
}  // namespace brenvik
