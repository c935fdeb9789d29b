// A plug-in library loaded for as long as this object lives. Every clip the
// plug-in made runs code from the library, so the owner must release them
// all before this object goes.
#pragma once

#include <string>

#include "plugin/avisynth.h"

namespace trel::host {

class PluginLoader {
 public:
  // Loads the library and finds its entry; either failing is a ScriptError
  // carrying the loader's own reason.
  explicit PluginLoader(const std::string& path);
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  const std::string& path() const { return path_; }
  PluginInitFunc entry() const { return entry_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  PluginInitFunc entry_ = nullptr;
};

// libtrel.so in the folder of the running executable, or else in
// ../lib/trel/ from it, where make install puts it.
std::string DefaultPluginPath();

}  // namespace trel::host
