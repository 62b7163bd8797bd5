// Values zavvote-config accepts but a sysop rarely means: each is written as asked, with a
// warning that says what the door will do with it.
#pragma once

#include "config/config_file.h"

#include <string>
#include <vector>

namespace zv {

// The warnings for `r`, one sentence each, without a prefix. `doorDir` is the directory the
// compiled file goes to (ends in "/" or is empty for the current one): the default language
// is looked for there once it holds a language file or the door's link.
std::vector<std::string> ConfigWarnings(const ConfigRecord& r, const std::string& doorDir);

} // namespace zv
