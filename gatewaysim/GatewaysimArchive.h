#pragma once

#include <string>
#include <string_view>

// The packing of the UnionPay settlement file: a ZIP archive, compressed as a whole with zlib.
namespace GatewaysimArchive {

// A ZIP archive in memory holding one entry; empty on failure.
std::string ZipOneEntry(const std::string& entryName, std::string_view content);
// zlib format (RFC 1950) at the default level; empty on failure.
std::string ZlibCompress(std::string_view bytes);

}  // namespace GatewaysimArchive
