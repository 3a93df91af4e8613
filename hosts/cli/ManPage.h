// The manual page, quorvint(6), written in roff from the same option and host-key tables as
// --help, so the two never disagree.
#pragma once

#include <string>

namespace hosts {

std::string ManPage(const std::string& date);  // date as the page's footer shows it (YYYY-MM-DD)

}  // namespace hosts
