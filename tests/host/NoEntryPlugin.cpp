// A loadable library with no plug-in entry, for the loader's error path.
extern "C" __attribute__((visibility("default"))) int NotAPluginEntry() { return 1; }
