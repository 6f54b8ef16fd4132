// tessera-sample-storage: the sample game's cloud storage on loopback.
//
//   tessera-sample-storage --package samples/package --staged build/sample-package
//
// Makes a fresh storage account, starts the storage stand-in with it on a
// free loopback port, stages the sample package with that account and the
// microphone's WAV file in its settings (SamplePackage), prints
// "listening on 127.0.0.1:PORT" and serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "platform/cloud/stand_in/storage_stand_in.h"
#include "samples/storage/sample_package.h"

int main(int argc, char** argv) {
  CLI::App app{"The sample game's cloud storage stand-in on loopback; stages the sample package to use it"};
  std::string package, staged, microphone;
  app.add_option("--package", package, "the sample package to stage")->required();
  app.add_option("--staged", staged, "where to write the staged package (replaced)")->required();
  app.add_option("--microphone", microphone, "WAV file the desktop microphone plays");
  CLI11_PARSE(app, argc, argv);

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before the server's threads start, so only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    using tessera::samples::SamplePackage;
    tessera::samples::SampleServices services{SamplePackage::NewAccount(), "", "", microphone};
    tessera::cloud_test::StorageStandIn storage(
        {services.cloud.accessKey, services.cloud.secretKey, services.cloud.bucket});
    services.downloadDomain = storage.Domain();
    services.uploadUrl = storage.UploadUrl();
    std::string error;
    if (!SamplePackage::Stage(package, staged, services, error)) {
      std::fprintf(stderr, "tessera-sample-storage: %s\n", error.c_str());
      return 1;
    }
    std::printf("listening on %s\n", storage.Domain().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessera-sample-storage: %s\n", e.what());
    return 1;
  }
  return 0;
}
