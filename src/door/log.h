// The activity log: DataPath + FileBaseName + ".LOG", plain CP437 text with CR LF line ends.
// Opened, appended and closed for every entry so that several nodes can share it.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Appends one entry: date, time and the message wrapped at 61 columns with an 18-space
// hanging indent. An empty message writes an empty line; a message that starts with NUL is
// written as " " + the rest, without date and time. Nothing when LoggingDisabled. A log that
// cannot be opened loses the entry silently; a failed write is a run-time error. True when
// the entry was written.
bool WriteLog(std::string_view message);

// "07-Mar-96", "15-Jan-101" (years from 2000 on have three digits), from the clock.
std::string LogDate();
// "09:05a", "12:30p" (12-hour clock), from the clock.
std::string LogTime();

// The log file's path (DataPath + FileBaseName + ".LOG").
std::string LogFilePath();

} // namespace zv
