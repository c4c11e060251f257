#include "base/url_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvik {
namespace {

// Addresses keep "/" and the unreserved characters; a form encodes "/" too and writes spaces as
// "%20" or, for the message commands, "+". Decoding leaves a "%" that starts no escape alone.
TEST(UrlEncoding, AddressesAndForms) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {percent_encode("a-Z_0.9~/x y:z%"), "a-Z_0.9~/x%20y%3Az%25"},
        {percent_encode("\xC3\xBC\x01"), "%C3%BC%01"},
        {form_encode({{"user", "root"}, {"password", "p&s=w/d"}}), "user=root&password=p%26s%3Dw%2Fd"},
        {form_encode({{"text", "All user data / reloaded!"}, {"type", "2"}}, FormSpace::PLUS),
         "text=All+user+data+%2F+reloaded%21&type=2"},
        {form_encode({{"a b", "c+d"}}, FormSpace::PLUS), "a+b=c%2Bd"},
        {form_encode({}), ""},
        {percent_decode("http%3a//a.b%3A80/x%20y"), "http://a.b:80/x y"},
        {percent_decode("100%"), "100%"},
        {percent_decode("%4"), "%4"},
        {percent_decode("%zz%41"), "%zzA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(UrlEncoding, DecodingUndoesEncodingOfAnyBytes) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(percent_decode(percent_encode(all)), all);
}

}  // namespace
}  // namespace brenvik
