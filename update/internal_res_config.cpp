/*
 * Converts the list of packaged resources to and from its binary form. ReadFile inflates the bytes
 * if asked, then reads the entries and checks each before adding it; SaveFile serializes the list
 * and passes it on with the compress flag. Reader and writer must keep the same field order, as
 * the format carries no field tags.
 */
#include "update/internal_res_config.h"

#include "update/binary_reader.h"
#include "update/binary_writer.h"
#include "update/config_file.h"
#include "update/resource_name.h"

namespace tessera {

ReadResult<internalResConfig> internalResConfig::ReadFile(std::span<const uint8_t> bytes, bool isComporess) {
  auto raw = DecodeConfigBytes(bytes, isComporess);
  if (!raw) return ReadError{"internalResConfig: " + raw.error()};
  try {
    BinaryReader in(raw.value());
    internalResConfig config;
    // Smallest entry: empty name, offset, empty suffix and extern data.
    size_t count = in.ReadCount("entry count", 1 + 4 + 1 + 1);
    // An entry takes at least 7 bytes; one named "ui/a" with no suffix or extern data takes 1 + 4
    // + 4 + 1 + 1 = 11.
    config.Manifest.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      internalResInfo info;
      info.name = in.ReadString("resource name");
      if (const char* problem = ResourceNameProblem(info.name)) in.Fail("resource name", problem);
      info.byteOffset = in.ReadInt32("byteOffset");
      info.suffix = in.ReadString("suffix");
      if (const char* problem = FileSuffixProblem(info.suffix)) in.Fail("suffix", problem);
      info.externData = in.ReadString("externData");
      // Copied because info is moved into the list by the next line, while the error message still
      // needs the name.
      std::string name = info.name;
      if (!config.Manifest.Add(std::move(info))) in.Fail("resource name", ("repeated name " + name).c_str());
    }
    return config;
  } catch (const BinaryFormatError& e) {
    return ReadError{std::string("internalResConfig: ") + e.what()};
  }
}

std::vector<uint8_t> internalResConfig::SerializeToMemoryStream() const {
  BinaryWriter out;
  out.WriteCount(Manifest.size());
  for (const internalResInfo& info : Manifest) {
    out.WriteString(info.name);
    out.WriteInt32(info.byteOffset);
    out.WriteString(info.suffix);
    // The empty text keeps the fourth field that ReadFile expects; externData held in memory is
    // therefore lost on a round trip.
    out.WriteString("");
  }
  return out.Take();
}

void internalResConfig::SaveFile(const std::filesystem::path& path, bool compress) const {
  WriteConfigFile(path, SerializeToMemoryStream(), compress);
}

}  // namespace tessera
