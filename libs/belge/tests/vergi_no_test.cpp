#include "tolva/belge/vergi_no.hpp"

#include <gtest/gtest.h>

namespace {

TEST(VergiNo, Gecerlilik) {
    struct Durum {
        const char* no;
        bool gecerli;
    };
    const Durum durumlar[] = {
        {"1234567890", true},       // VKN
        {"0123456789", true},       // first term has t = 9 and contributes 9
        {"1123456788", true},       // first term has t = 0 and contributes 0
        {"9876543217", true},
        {"9876543218", false},      // last digit changed
        {"10000000146", true},      // TCKN
        {"01234567840", true},      // a leading 0 is accepted
        {"10000000156", false},     // 10th digit changed: first test fails
        {"10000000147", false},     // 11th digit changed: second test fails
        {"  1234567890\t", true},   // blanks around
        {"12345 67890", false},     // blank inside
        {"123-4567890", false},
        {"\xD9\xA1" "234567890", false},  // Arabic-Indic digit
        {"123456789", false},       // nine digits
        {"123456789012", false},    // twelve
        {"", false},
        {"2222222222", false},      // the export buyer's number has no valid check digit
    };
    for (const auto& d : durumlar) EXPECT_EQ(tolva::belge::vergi_no_gecerli(d.no), d.gecerli) << d.no;
}

}  // namespace
