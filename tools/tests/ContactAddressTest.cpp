// The contact address setting: the first line of contact.ini in the application folder, which
// is written with the default only where it is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/ContactAddress.h"

namespace qv {
namespace {

// Reads in binary so that a "\r\n" is compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ContactAddress, TheFirstLineOrTheDefaultWhichAMissingFileIsCreatedWith) {
    struct Case {
        std::optional<std::string> file;  // none: no file
        std::string address;
        std::string afterwards;
    };
    const Case cases[] = {
        {std::nullopt, "support@marvolt.example", "support@marvolt.example\n"},
        {"help@clinic.example\n", "help@clinic.example", "help@clinic.example\n"},
        {" \thelp@clinic.example \r\nsecond\n", "help@clinic.example", " \thelp@clinic.example \r\nsecond\n"},
        {"", "support@marvolt.example", ""},
        {"   \nhelp@clinic.example\n", "support@marvolt.example", "   \nhelp@clinic.example\n"},
    };
    // Each case starts from an emptied folder, since the default written for one case would
    // otherwise be the next one's input.
    for (const Case& c : cases) {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "contact-app";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "contact.ini";
        // No file is made for nullopt, while an empty string makes an empty one. The two differ
        // afterwards: the missing file gains the default line, the empty one stays empty although
        // the default is returned.
        if (c.file) std::ofstream(file, std::ios::binary) << *c.file;
        EXPECT_EQ(contactAddress(folder), c.address) << c.file.value_or("(none)");
        // Surrounding blanks are trimmed from the returned address but stay in the file.
        EXPECT_EQ(contents(file), c.afterwards) << c.file.value_or("(none)");
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace qv
