#pragma once

#include <functional>
#include <string>
#include <string_view>

// Path texts and file operations. "/" is the delimiter; "\" and ":" also count as delimiters
// where a function says so, as paths may come from files written elsewhere.
namespace CQorvFileLib {

std::string GetPathDelimiter();
// The folder part (up to the last "/", "\" or ":") without one trailing delimiter.
std::string ExtractFilePathNoDelimiter(std::string_view path);
// Absolute form relative to the current folder ("." and ".." resolved lexically).
std::string ExpandFileName(std::string_view path);
// The text after the last "/", ":" or "\".
std::string ExtractFileName(std::string_view path);
// The extension of the file name with its dot; empty when none.
std::string ExtractFileExt(std::string_view path);
std::string GetFileNameWithoutExtension(std::string_view path);
// The text before the last "." after the last delimiter; empty when there is no such dot
// or it is the first character.
std::string GetPathWithoutExtension(std::string_view path);
std::string IncludeTrailingDelimiter(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates every missing folder along the path.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool CopyFile(const std::string& source, const std::string& target, bool overwrite);
// Writes the bytes to a temporary file beside the target and renames it over the target, so
// a reader never sees half a file.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);
// The same, with the bytes handed over piece by piece, so that a big file needs no copy of
// itself in memory: `fill` calls the writer for each piece and returns false to give up.
using CFileWriter = std::function<bool(std::string_view bytes)>;
using CFileFiller = std::function<bool(const CFileWriter& write)>;
bool WriteFileAtomicInPieces(const std::string& path, const CFileFiller& fill);
std::string GetShortcutExtension();
// The target of a symbolic link.
bool ResolveShortcut(const std::string& path, std::string& target);

}  // namespace CQorvFileLib
