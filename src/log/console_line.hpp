#pragma once
// The console's line for one event. Pure function.
#include <string>

#include "log/event.hpp"
#include "util/json_writer.hpp"

namespace vlz::log {

enum class Colours { Off, On };

// "<time> <LEVEL padded to 5> <target>: <file>:<line>: <message> <name>=<value> ...\n". Every text
// that comes from the event is passed through append_escaped_controls, so an event can neither
// colour the terminal nor break the line.
void append_console_line(std::string& out, const Event& event, json::SysTime time, Colours colours);

}  // namespace vlz::log
