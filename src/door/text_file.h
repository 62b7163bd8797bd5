// Display files the sysop supplies (.ANS / .ASC / .MUS / bare name), shown to the caller and
// on the local screen, with paging for plain text and the caller's pause and abort keys.
#pragma once

#include <string_view>

namespace zv {

// path: DataPath + a base name, with or without an extension. Returns when the file has been
// shown, aborted or found missing.
void ShowTextFile(std::string_view path);

} // namespace zv
