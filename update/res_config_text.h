#pragma once
// Readable text forms of the resource configuration files, for the
// packaging tool's "resconfig show FILE" and "resconfig diff OLD NEW".
//
// Either file may be stored compressed (one zlib stream) or raw; the kind is
// told by the content: a resource configuration begins with its format tag
// "ver1", a deferred-resource list is a JSON object, anything else is read
// as package offsets.

#include <cstdint>
#include <span>
#include <string>

#include "update/read_result.h"

namespace tessera {

class ResConfig;

// Every field and entry of a resource configuration, package offsets or
// deferred-resource list. An error says why the bytes are none of these.
ReadResult<std::string> DescribeConfigFile(std::span<const uint8_t> bytes);

// What an update from `oldBytes` to `newBytes` (two resource
// configurations) would fetch from the CDN and delete from the download
// folder, as the update check plans it.
ReadResult<std::string> DescribeResConfigUpdate(std::span<const uint8_t> oldBytes, std::span<const uint8_t> newBytes);

// A resource configuration from either stored form.
ReadResult<ResConfig> ReadAnyResConfig(std::span<const uint8_t> bytes);

}  // namespace tessera
