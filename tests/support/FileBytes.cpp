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

namespace {

void Write(const std::string& path, const char* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(data, static_cast<std::streamsize>(size));
}

}  // namespace

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  Write(path, bytes.data(), bytes.size());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  Write(path, bytes.data(), bytes.size());
}
