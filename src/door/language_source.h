// The readable form of a language file, as zavvote-lang compiles and prints it. UTF-8 text:
//
//   # a comment
//   name "English"
//   keys YNVNCRSPQDLVEACL
//   unused 00 00 ...          (optional: the 21 bytes the door does not use, in hex)
//   1 "Yes"
//   ...
//   125 "Loading, please wait..."
//
// Every number 1..125 appears once. Inside the quotes: \" \\ \e (ESC) \r \n \a \b \t and
// \xHH (any byte); every other character must exist in CP437.
#pragma once

#include "door/language_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct SourceError {
    int Line = 0; // 0: the source as a whole
    std::string Message;
};

// Reads a source into an image and checks every limit of the file. Returns false with the
// first error (and its line).
bool CompileLanguageSource(std::string_view source, LanguageImage& image, SourceError& error);
// The source for an image; compiling it gives the same image back.
std::string DumpLanguageSource(const LanguageImage& image);

// Where each string is shown, and how long it may be there. Lengths count place-holders at
// the widest value they can insert; Lines13 > 0 means the text is also laid out in lines of
// 13 columns (a side box) and may take at most that many.
struct StringPlace {
    int MaxLength = 0; // 0: the door does not use the string
    int Lines13 = 0;
    const char* Use = "";
};
const StringPlace& PlaceOfString(int n);
// One message per string of the image that does not fit its place (also for strings the
// door uses that are empty).
std::vector<std::string> CheckStringPlaces(const LanguageImage& image);

} // namespace zv
