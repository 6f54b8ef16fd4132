#pragma once
// Writes bundle files (docs/bundle-format.md): a bundle name, named assets
// of a kind with their payload bytes, and the bundles its references need.
// Text-like payloads are zlib-compressed when that saves at least an
// eighth; pictures and other compressed files are stored as they are.
// Any thread; one writer per bundle.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessera::engine {

class BundleWriter {
 public:
  enum class Compression { Auto, Stored, Zlib };

  explicit BundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

  // Names and paths longer than the format allows throw std::length_error.
  void AddAsset(std::string name, std::string path, std::string kind, std::vector<uint8_t> payload,
                Compression compression = Compression::Auto);
  void AddDependency(std::string bundleName);
  size_t assetCount() const { return assets_.size(); }

  std::vector<uint8_t> Build() const;
  // Writes Build() to `path`, replacing it. Throws std::runtime_error on failure.
  void WriteFile(const std::filesystem::path& path) const;

 private:
  struct Pending {
    std::string name, path, kind;
    std::vector<uint8_t> payload;
    Compression compression;
  };
  std::string bundleName_;
  std::vector<Pending> assets_;
  std::vector<std::string> dependencies_;
};

}  // namespace tessera::engine
