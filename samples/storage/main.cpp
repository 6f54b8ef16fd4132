// tessera-sample-storage: the sample game's cloud storage on loopback.
//
//   tessera-sample-storage --settings-members FILE [--microphone WAV]
//
// Makes a fresh storage account, starts the storage stand-in with it on a
// free loopback port, writes the build settings members that point the
// sample package at it (and at the microphone's WAV file) to FILE
// (SamplePackage::SettingsMembers), prints "listening on 127.0.0.1:PORT"
// and serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>

#include <CLI/CLI.hpp>

#include "platform/cloud/stand_in/storage_stand_in.h"
#include "samples/storage/sample_package.h"

int main(int argc, char** argv) {
  CLI::App app{"The sample game's cloud storage stand-in on loopback, with a fresh account for the sample package"};
  std::string membersFile, microphone;
  app.add_option("--settings-members", membersFile,
                 "file to write the build settings members with the account and addresses to")
      ->required();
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
    std::ofstream members(membersFile, std::ios::binary | std::ios::trunc);
    members << SamplePackage::SettingsMembers(services);
    members.close();
    if (!members) {
      std::fprintf(stderr, "tessera-sample-storage: cannot write %s\n", membersFile.c_str());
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
