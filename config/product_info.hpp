#pragma once
// Name, version and authorship of the product.

#include "config/semver.hpp"

#include <string>
#include <string_view>

namespace brisquel::config {

struct ProductInfo {
    std::string name;
    SemVer version;
    // Constant texts of the program, referred to in place.
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

} // namespace brisquel::config
