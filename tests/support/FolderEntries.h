// What a folder holds, to check which files a run made or left behind.
#pragma once

#include <set>
#include <string>

// The names in `folder` without "." and ".."; empty when it cannot be read.
std::set<std::string> Entries(const std::string& folder);
