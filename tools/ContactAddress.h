#pragma once
// The maker's contact address that ends the "not installed" and "not available" messages: a
// setting of the application folder, one line in "contact.ini".
#include <filesystem>
#include <string>

namespace qv {

inline constexpr char kContactAddressFile[] = "contact.ini";
inline constexpr char kDefaultContactAddress[] = "support@marvolt.example";

// The first line of the application folder's contact.ini, without its surrounding blanks. A
// missing file is created holding the default, which is then the answer; a file that cannot
// be read or has an empty first line gives the default and is left as it is.
std::string contactAddress(const std::filesystem::path& appFolder);

}  // namespace qv
