#include "tests/support/FileBytes.h"

#include <exception>
#include <fstream>
#include <iterator>

std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer raises when a read fails part-way, as for the /proc
  // file of a process that ends while it is read.
  try {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::exception&) {
    return std::string();
  }
}

std::vector<char> ReadBytes(const std::string& path) {
  const std::string bytes = FileContents(path);
  return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
