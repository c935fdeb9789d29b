// A reader for one flat JSON object of numbers, strings and booleans: enough
// to check trel info --json without trusting the code that wrote it.
#pragma once

#include <map>
#include <optional>
#include <string>

// Each value as written, strings with their quotes kept ("\"RGB32\"", "70",
// "false"). Nullopt unless the text is exactly one such object, optionally
// surrounded by white space.
std::optional<std::map<std::string, std::string>> ParseFlatJson(const std::string& text);
