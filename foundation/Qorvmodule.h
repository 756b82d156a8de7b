#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// Shared modules of the program's own. Each links one library that only a feature needs, so
// that the program's start does not load it, and hands the program the table of the library's
// functions it calls. A module is staged and installed beside the executable, links nothing of
// the program (whose state it would otherwise copy) and exports QorvModuleEntry. A table's first
// member is its size, which the loader compares with the program's. Any thread.

// The one function a module exports: its table, which lives as long as the process.
extern "C" __attribute__((visibility("default"))) const void* QorvModuleEntry();

// The table of the module `fileName`, loaded once a process: from the executable's folder, else
// from the folders the dynamic linker searches for the program's libraries (a test program's run
// path names the build's module folder). Null with the reason when it cannot be loaded.
const void* QorvLoadModule(const char* fileName, std::size_t tableSize, std::string& error);

// The table a module returns, for a table type whose first member is its size. Once loaded it
// is read without the loader's lock, as often as the library is called.
template <typename Table>
const Table* QorvModuleTable(const char* fileName, std::string& error) {
  static std::atomic<const Table*> loaded{nullptr};
  if (const Table* table = loaded.load(std::memory_order_acquire)) return table;
  const auto* table = static_cast<const Table*>(QorvLoadModule(fileName, sizeof(Table), error));
  if (table) loaded.store(table, std::memory_order_release);
  return table;
}
