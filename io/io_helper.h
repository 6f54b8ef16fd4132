#pragma once
// IOHelper: path-level operations for scripts that never throw. A failure
// is logged as two error lines, the operation's message ("Copy Error {src}
// {dst}") and then the reason, and the operation returns normally.
// Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class IOHelper {
 public:
  // False for an empty path; true for an existing file or folder.
  static bool Exists(std::string_view path);
  // Deletes the file, or else the folder with all its content; nothing for a missing path.
  static void Delete(std::string_view path);
  // Nothing unless the source file exists; creates the destination's folder; overwrites.
  static void Copy(std::string_view srcPath, std::string_view dstPath);
  // A file replaces an existing destination file; a folder moves as a whole;
  // nothing when the source is missing. Creates the destination's folder.
  static void Move(std::string_view srcPath, std::string_view dstPath);
  static void CreateDirectory(std::string_view path);
  // Deletes everything inside the folder; the folder itself stays.
  static void ClearDirectory(std::string_view path);
  // Full paths ("/" separated) of the files directly inside the folder;
  // nothing for an empty path or on failure.
  static std::optional<std::vector<std::string>> GetFiles(std::string_view path);
  // Copies in 1024-byte blocks; the destination's folder must exist.
  static void CopyFile(std::string_view srcPath, std::string_view dstPath);
  // Every file at any depth, to the same relative path under the destination.
  static void CopyDirectory(std::string_view srcPath, std::string_view dstPath);
};

}  // namespace tessera
