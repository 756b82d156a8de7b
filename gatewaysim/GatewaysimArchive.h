#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The packing of statement files: the UnionPay settlement file is a ZIP archive compressed as a
// whole with zlib, the Alipay statement file a ZIP archive of GBK-named files.
namespace GatewaysimArchive {

// A ZIP archive in memory holding one entry; empty on failure.
std::string ZipOneEntry(const std::string& entryName, std::string_view content);
// A ZIP archive in memory of the entries (name, content) in order, their names stored as the
// bytes given, without the UTF-8 flag; empty on failure.
std::string ZipEntries(const std::vector<std::pair<std::string, std::string>>& entries);
// zlib format (RFC 1950) at the default level; empty on failure.
std::string ZlibCompress(std::string_view bytes);

}  // namespace GatewaysimArchive
