// Signed update documents: with a manifest public key the client refuses
// documents without a valid detached signature; without one it uses them
// as they come and warns once. Also the publisher's commands.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "io/crc32_hashing.h"
#include "io/file_io.h"
#include "io/json_helper.h"
#include "io/md5_hashing.h"
#include "tools/pack/pack_main.h"
#include "update/engine/tests/update_fixture.h"
#include "update/script_version.h"

namespace tessera::update_test {
namespace {

// Runs the update sequence against a loopback CDN whose documents carry detached signatures, and
// breaks one thing at a time to see which error stops it. The tests built on the fixture publish
// version 1 as the installed package and a newer version on the CDN, run the update, then compare
// the first error, the server's request counts and the saved configuration. Later phases of a test
// reuse the CDN and, unless it is removed, the data folder left by earlier ones, so the order of
// steps matters. The plain tests call the signing functions and the packing command directly.
class SignatureTest : public UpdateFixture {
 protected:
  SignatureTest() { SignUpdates(); }

  void PublishSigned() {
    Publish(1, {.resources = {{"a", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
    MakePackage(1);
    Publish(2, {.resources = {{"a", Content(200, 2)}}, .scripts = {{"main.lua", "return 2"}}});
    WriteStaticConfig({CdnUrl()});
  }

  // Reads through sequence, so an update must have been started first. An empty text means no
  // error was recorded, which lets a failing assertion print it without indexing an empty list.
  std::string Error() const { return sequence->errors.empty() ? "" : sequence->errors[0]; }
};

TEST_F(SignatureTest, ASignedCdnUpdatesAndEveryDocumentIsChecked) {
  PublishSigned();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  for (const char* path : {"/game/android/servers/staticconfig.txt.sig", "/game/android/versionConfig.json.sig",
                           "/game/android/resconfig/resConfig_2.jz.sig", "/game/android/script/scriptVersion.json.sig"}) {
    // Exactly one request: zero would mean the document was used unchecked, two that its signature
    // was fetched again.
    EXPECT_EQ(server->RequestCount(path), 1u) << path;
  }
  EXPECT_FALSE(LoggedContaining("The update is unsigned"));
}

// A tampered patch with a correct MD5 in a re-written manifest whose
// signature no longer fits.
TEST_F(SignatureTest, ATamperedPatchInAnUnsignedManifestIsRefusedWithAKey) {
  PublishSigned();
  std::vector<uint8_t> evil = ReadFileBytes(cdn() / "script" / "patch_1_2");
  // Flipping the lowest bit of the last byte damages the patch but keeps its length.
  evil.back() ^= 1;
  WriteFileBytes(cdn() / "script" / "patch_1_2", evil);
  auto text = ReadFileBytes(cdn() / "script" / "scriptVersion.json");
  auto manifest = ScriptVersion::Parse(std::string(text.begin(), text.end())).value();
  // With the MD5 corrected, the manifest and patch agree again, so only the manifest's signature
  // can reveal the change. The .sig file is deliberately left as it was.
  manifest.Patchs["patch_1_2"].md5 = MD5Hashing::HashBytes(evil);
  std::string json = JsonHelper::ToJson(manifest, true);
  WriteFileBytes(cdn() / "script" / "scriptVersion.json",
                 std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  std::vector<uint8_t> before = ReadFileBytes(package / "script");

  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(sequence->finished);
  EXPECT_EQ(Error(), "Signature check failed: " + CdnRootUrl() +
                         "/script/scriptVersion.json: the signature does not match the document");
  // The refusal comes before the patch is requested, so the script in the data folder still equals
  // the package's.
  EXPECT_EQ(server->RequestCount("/game/android/script/patch_1_2"), 0u);
  EXPECT_EQ(ReadFileBytes(data / "script"), before);

  // Without a key the client behaves as before signatures existed: the
  // patch's MD5 fits, the merge fails on the damaged bytes.
  settings = {};
  // Removing the data folder makes the second run start from the package again.
  fs::remove_all(data);
  ClearLog();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(server->RequestCount("/game/android/script/patch_1_2"), 1u);
  size_t warnings = 0;
  // Each matching line adds 1, since the bool converts to a number. Several unsigned documents
  // must still give a total of one.
  for (const std::string& line : Log()) warnings += line.starts_with("The update is unsigned");
  EXPECT_EQ(warnings, 1u);
}

TEST_F(SignatureTest, MissingOrForeignSignaturesAreFatal) {
  PublishSigned();
  fs::remove(cdn() / "versionConfig.json.sig");
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(Error().starts_with("Signature check failed: " + CdnRootUrl() + "/versionConfig.json has no signature"))
      << Error();
  EXPECT_EQ(SavedResConfig()->Version, 1);

  // Signed with another key.
  pack::SignDocument(cdn() / "versionConfig.json", ManifestSignature::Generate().privateKeyPem);
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(Error(), "Signature check failed: " + CdnRootUrl() + "/versionConfig.json: the signature does not match the document");

  // A configured key that cannot be read refuses rather than skips the check.
  settings = UpdateSettings::WithPublicKey("bm90IGEga2V5");
  EXPECT_TRUE(settings.SignaturesRequired());
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(Error().starts_with("Signature check failed: the manifest public key is unusable")) << Error();
}

// Rotating the signing key: the package of version 2 carries the old key
// and the new one; version 2 is still signed by the old key, version 3 by
// the new one alone. A later package without the old key refuses what the
// old key signed.
TEST_F(SignatureTest, TheSigningKeyRotatesAcrossTwoVersions) {
  auto oldKey = ManifestSignature::Generate(), newKey = ManifestSignature::Generate();
  // Set before publishing, because the documents of versions 1 and 2 are to be signed with this
  // key.
  signKeyPem = oldKey.privateKeyPem;
  Publish(1, {.resources = {{"a", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Publish(2, {.resources = {{"a", Content(200, 2)}}, .scripts = {{"main.lua", "return 2"}}});
  WriteStaticConfig({CdnUrl()});
  settings = UpdateSettings::WithPublicKeys({ManifestSignature::PublicKeyText(oldKey.publicKey),
                                             ManifestSignature::PublicKeyText(newKey.publicKey)});
  // Replacing the whole settings object also replaces its jitter function, so it is set again here
  // to add nothing to retry waits.
  settings.retryJitter = [] { return 0.0; };
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(SavedResConfig()->Version, 2) << "signed by the old key";

  signKeyPem = newKey.privateKeyPem;
  Publish(3, {.resources = {{"a", Content(300, 3)}}, .scripts = {{"main.lua", "return 3"}}});
  // Written again after the key change, so that the static configuration still passes once only
  // the new key is accepted below.
  WriteStaticConfig({CdnUrl()});
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(SavedResConfig()->Version, 3) << "signed by the new key alone";

  // The old key is out of the package; a document it signed is refused.
  pack::SignDocument(cdn() / "versionConfig.json", oldKey.privateKeyPem);
  settings.manifestPublicKeys = {newKey.publicKey};
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(sequence->finished);
  EXPECT_EQ(Error(), "Signature check failed: " + CdnRootUrl() + "/versionConfig.json: the signature does not match the document");
  EXPECT_EQ(SavedResConfig()->Version, 3);
}

TEST(ManifestSignatureTest, VerifiesOnlyTheSignedBytes) {
  auto pair = ManifestSignature::Generate();
  std::string doc = R"({"resVersion": 2})";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  std::string signature = ManifestSignature::Sign(bytes, pair.privateKeyPem);
  // Verify returns an empty text on success and the problem otherwise.
  EXPECT_EQ(ManifestSignature::Verify(bytes, signature, pair.publicKey), "");
  EXPECT_EQ(ManifestSignature::PublicKeyOf(pair.privateKeyPem), pair.publicKey);
  std::string changed = doc;
  // Index 3 is the first 'e' of resVersion; flipping its lowest bit gives 'd', so the length stays
  // the same.
  changed[3] ^= 1;
  struct Case {
    std::string document, signature, problem;
  } cases[] = {{changed, signature, "the signature does not match the document"},
               {doc, "!!", "the signature is not Base64"},
               {doc, "AAAA", "the signature has the wrong length"}};
  for (const Case& c : cases) {
    std::span<const uint8_t> d(reinterpret_cast<const uint8_t*>(c.document.data()), c.document.size());
    EXPECT_EQ(ManifestSignature::Verify(d, c.signature, pair.publicKey), c.problem);
  }
  EXPECT_FALSE(ManifestSignature::ParsePublicKey("AAAA"));
  // Unlike Verify, which returns its problem as text, Sign throws on a bad key.
  EXPECT_THROW(ManifestSignature::Sign(bytes, "not a key"), std::runtime_error);
}

TEST(CdnCommandsTest, KeygenPublishAndSignFromTheCommandLine) {
  fs::path dir = fs::temp_directory_path() / ("tessera_cdn_cli_" + std::to_string(getpid()));
  // A failed ASSERT returns before the cleanup at the end, so leftovers are removed here too.
  fs::remove_all(dir);
  fs::create_directories(dir / "res" / "ui");
  WriteFileBytes(dir / "res" / "ui" / "a", std::vector<uint8_t>{1, 2, 3});
  WriteFileBytes(dir / "s" / "main.lua", std::vector<uint8_t>{'r', 'e', 't', 'u', 'r', 'n'});
  auto pack = [](std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "tessera-pack");
    std::vector<const char*> argv;
    // The pointers are taken only after the program name is inserted, because the insertion moves
    // the strings.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    int code = pack::PackMain(int(argv.size()), argv.data(), pack::Console{o, e, false});
    if (out) *out = o.str() + e.str();
    return code;
  };
  std::string key = (dir / "key.pem").string(), out;
  ASSERT_EQ(pack({"keygen", "-o", key}, &out), 0) << out;
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(pack({"keygen", "-o", key}, &out), 0);  // never replaces a key
  std::string cdn = (dir / "cdn").string();
  std::string res = (dir / "res").string(), scripts = (dir / "s").string();
  ASSERT_EQ(pack({"cdn", "publish", cdn, "--version", "1", "--res", res, "--script", scripts, "--zip"}, &out), 0) << out;
  ASSERT_EQ(pack({"keygen", "-o", (dir / "k2.pem").string()}, &out), 0);
  // The label "manifestPublicKey: " is 19 characters long, and a 32-byte key takes 44 characters
  // in Base64.
  auto publicKey = ManifestSignature::ParsePublicKey(out.substr(out.find("manifestPublicKey: ") + 19, 44));
  ASSERT_TRUE(publicKey);
  // Version 1 was published unsigned into the same folder, so this publish has a predecessor to
  // build the script patch from.
  ASSERT_EQ(pack({"cdn", "publish", cdn, "--version", "2", "--res", res, "--script", scripts, "--sign-key",
                  (dir / "k2.pem").string()},
                 &out),
            0)
      << out;
  EXPECT_NE(out.find("script patch patch_1_2"), std::string::npos) << out;
  for (const char* doc : {"versionConfig.json", "resconfig/resConfig_2.jz", "script/scriptVersion.json"}) {
    fs::path path = dir / "cdn" / doc;
    auto sig = ReadFileBytes(path.string() + ".sig");
    EXPECT_EQ(ManifestSignature::Verify(ReadFileBytes(path), std::string(sig.begin(), sig.end()), *publicKey), "")
        << doc;
  }
  // The zip is named after the CRC32 of the unpacked bytes, not of the archive.
  EXPECT_TRUE(fs::exists(dir / "cdn" / "res" / "ui" / ("a_" + std::to_string(CRC32Hashing::HashBytes(std::vector<uint8_t>{1, 2, 3})) + ".zip")));
  // An unsigned publish removes signatures that would no longer fit.
  ASSERT_EQ(pack({"cdn", "publish", cdn, "--version", "3", "--res", res}, &out), 0) << out;
  EXPECT_FALSE(fs::exists(dir / "cdn" / "versionConfig.json.sig"));
  ASSERT_EQ(pack({"cdn", "sign", (dir / "cdn" / "versionConfig.json").string(), "--sign-key", key}, &out), 0);
  EXPECT_TRUE(fs::exists(dir / "cdn" / "versionConfig.json.sig"));
  // A three-byte resource stands in for the key file, so the command must fail and say why.
  EXPECT_NE(pack({"cdn", "publish", cdn, "--version", "4", "--res", res, "--sign-key", (dir / "res" / "ui" / "a").string()}, &out), 0);
  EXPECT_NE(out.find("not an Ed25519 private key"), std::string::npos) << out;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessera::update_test
