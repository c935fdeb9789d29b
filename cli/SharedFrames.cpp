/*
 * Gives a worker page-aligned blocks of one memory file through Take and Give, and lets the
 * command reach the same bytes: Find turns a buffer's address into a Place, and Map turns that
 * Place into a pointer in the calling process. Both use blocks_, but after a fork each process
 * fills its own copy, so offsets agree between them while addresses need not.
 */
#include "cli/SharedFrames.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace trel::cli {

namespace {

uint64_t PageSize() {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return page;
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("cannot share frames with the workers: ") + what + ": " +
                           std::strerror(errno));
}

}  // namespace

SharedFrames::SharedFrames() {
  fd_ = memfd_create("trel-frames", MFD_CLOEXEC);
  if (fd_ < 0) Fail("memfd_create");
}

SharedFrames::~SharedFrames() { Close(); }

void SharedFrames::Close() {
  for (auto& [offset, block] : blocks_) munmap(block.data, block.bytes);
  blocks_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

uint8_t* SharedFrames::Take(size_t bytes) {
  // Whole pages, since mmap needs an aligned file offset and end_ advances by this size: with
  // 4096-byte pages, 5000 bytes become 8192.
  const uint64_t size = (bytes + PageSize() - 1) / PageSize() * PageSize();
  for (auto& [offset, block] : blocks_)
    if (block.free && block.bytes == size) {
      block.free = false;
      return block.data;
    }
  // The file grows before the block is mapped, since touching a shared page past its end raises
  // SIGBUS.
  if (ftruncate(fd_, static_cast<off_t>(end_ + size)) != 0) Fail("ftruncate");
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(end_));
  if (p == MAP_FAILED) Fail("mmap");
  blocks_[end_] = Block{static_cast<uint8_t*>(p), size, false};
  end_ += size;
  return static_cast<uint8_t*>(p);
}

void SharedFrames::Give(uint8_t* data, size_t) {
  for (auto& [offset, block] : blocks_)
    if (block.data == data) {
      block.free = true;
      // Its pages go back to the system; the block is kept for a frame of
      // the same size.
      fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                static_cast<off_t>(block.bytes));
      return;
    }
}

bool SharedFrames::Find(const uint8_t* data, Place* place) const {
  for (const auto& [offset, block] : blocks_)
    if (!block.free && block.data == data) {
      *place = Place{offset, block.bytes};
      return true;
    }
  return false;
}

const uint8_t* SharedFrames::Map(const Place& place) {
  const auto known = blocks_.find(place.offset);
  // A known offset asked for with a different size gives null instead of a second mapping.
  if (known != blocks_.end())
    return known->second.bytes == place.bytes ? known->second.data : nullptr;
  struct stat st {};
  // The size test subtracts the offset from the file size, as adding offset and bytes could wrap
  // around.
  if (place.bytes == 0 || place.offset % PageSize() != 0 || place.bytes % PageSize() != 0 ||
      fstat(fd_, &st) != 0 || place.offset > static_cast<uint64_t>(st.st_size) ||
      place.bytes > static_cast<uint64_t>(st.st_size) - place.offset)
    return nullptr;
  void* p =
      mmap(nullptr, place.bytes, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(place.offset));
  if (p == MAP_FAILED) return nullptr;
  blocks_[place.offset] = Block{static_cast<uint8_t*>(p), place.bytes, false};
  return static_cast<uint8_t*>(p);
}

}  // namespace trel::cli
