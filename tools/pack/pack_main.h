#pragma once
// tessera-pack: builds the game's packaged data.
//
//   tessera-pack script build DIR -o FILE --version N [--key KEY]
//   tessera-pack script patch OLD NEW -o FILE [--key KEY]
//   tessera-pack script merge BASE PATCH -o FILE [--key KEY]
//   tessera-pack script list FILE [--key KEY]
//   tessera-pack data build LUA_FILE -o FILE [--name NAME] [--tag TAG]
//   tessera-pack bundle build SRC -o OUT [--version N] [--downloaded]
//   tessera-pack package build --settings FILE --scripts DIR --assets DIR
//       [--builtin DIR] [--res-version N] [--svn N] [--pack-offsets] -o OUT
//
// The script cipher key is the product's (settings/product.json, compiled
// in), or the key of --settings FILE, or --key KEY. Errors print
// "tessera-pack: error: ..." and exit with 1. Every command has --help.

#include <ostream>

namespace tessera::pack {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool isTerminal = false;  // draw progress bars on `out`
};

int PackMain(int argc, const char* const* argv, Console console);

}  // namespace tessera::pack
