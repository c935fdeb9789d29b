/*
 * Loads a plug-in library, looks up its entry function and works out where the default library
 * lies. The constructor either leaves both the handle and the entry set or throws with nothing
 * left open.
 */
#include "host/PluginLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/ScriptError.h"

namespace trel::host {

namespace {

// dlerror returns null when no error is pending, and reading an error clears it, so call this once
// per failure.
std::string LastDlError() {
  const char* e = dlerror();
  return e ? e : "unknown reason";
}

}  // namespace

PluginLoader::PluginLoader(const std::string& path) : path_(path) {
  // Drops any older error, so that a message read below belongs to the call just made.
  dlerror();
  // Local binding keeps the plug-in's symbols out of the host's namespace.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw ScriptError("cannot load plug-in \"" + path + "\": " + LastDlError());
  dlerror();
  void* sym = dlsym(handle_, "AvisynthPluginInit2");
  if (!sym) {
    // Copied before dlclose, which may replace the loader's message. The library is closed by hand
    // because a constructor that throws gets no destructor call.
    const std::string why = LastDlError();
    dlclose(handle_);
    handle_ = nullptr;
    throw ScriptError("plug-in \"" + path + "\" has no entry AvisynthPluginInit2: " + why);
  }
  entry_ = reinterpret_cast<PluginInitFunc>(sym);
}

PluginLoader::~PluginLoader() {
  if (handle_) dlclose(handle_);
}

std::string DefaultPluginPath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0)
      throw ScriptError(std::string("cannot find the running program: ") + std::strerror(errno));
    // readlink cuts a long path short without saying so and adds no null. A result that fills the
    // buffer may be cut, so 4096 bytes read means another try with 8192.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string exe(buf.data(), static_cast<size_t>(n));
      const size_t slash = exe.rfind('/');
      const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
      // Beside the command in the build folder; lib/trel/ beside its bin/
      // once installed.
      const std::string beside = dir + "/libtrel.so";
      const std::string installed = dir + "/../lib/trel/libtrel.so";
      // The installed path is chosen only when it alone exists. With neither there, the path
      // beside the program is returned, and loading it reports the failure.
      if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0)
        return installed;
      return beside;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace trel::host
