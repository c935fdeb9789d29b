// Whole files as bytes: fixtures the tests write, outputs they compare.
#pragma once

#include <string>
#include <vector>

// Every byte of the file; empty when it cannot be read, also when a read
// fails part-way.
std::string FileContents(const std::string& path);
std::vector<char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<char>& bytes);
void WriteBytes(const std::string& path, const std::string& bytes);
