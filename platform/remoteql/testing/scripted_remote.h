/*
 * Fakes RemoteInterface for controller tests. ScriptedRemote returns the canned results of a
 * RemoteScript and writes each call's name and arguments into a RemoteRecording that the test
 * owns. installScriptedRemote registers a factory that copies the script into each new
 * ScriptedRemote and hands it a reference to the same recording. The record therefore survives the
 * controller destroying the instance, and calls from several instances pile up in one list. The
 * recording must outlive every remote the factory makes.
 */
#pragma once
// A remote interface for controller tests: every call is recorded and
// answers as its script says. Install it with installScriptedRemote; the
// recording outlives the instance the controller removes.

#include <memory>
#include <string>
#include <vector>

#include "platform/remoteql/remote_interface.h"

namespace ReHKB::testing {

struct RemoteScript {
  // With its defaults every step succeeds; a test changes only the fields of the step it wants to
  // fail or vary.
  ERQLError initialize = kRQLSuccess;
  std::string directory = "/home/u/qlpki_remote/";
  ERQLError systemInfo = kRQLSuccess;
  std::string machineType = "7979AC1";
  std::uint16_t os = 203;
  std::uint16_t arch = 2;
  ERQLError copy = kRQLSuccess;
  ERQLError execute = kRQLSuccess;
  int exitCode = 0;
  std::vector<std::string> outputLines;
};

struct RemoteRecording {
  std::vector<std::string> calls;  // "initialize", "getSystemInfo", "copy", "execute"
  // Overwritten by each initialize call, not accumulated.
  std::string address, user, password, dir;
  // Replaced by each copy call.
  std::vector<std::string> copied;
  std::string command;
};

class ScriptedRemote final : public RemoteInterface {
 public:
  ScriptedRemote(const RemoteScript& script, RemoteRecording& recording) : script_(script), rec_(recording) {}
  ERQLError initialize(const std::string& address, const std::string& user, const std::string& password,
                       const std::string& dir) override {
    rec_.calls.push_back("initialize");
    rec_.address = address;
    rec_.user = user;
    rec_.password = password;
    rec_.dir = dir;
    return script_.initialize;
  }
  // Until an initialize with a non-empty dir is recorded, the script's directory is reported.
  std::string remoteDirectory() const override { return rec_.dir.empty() ? script_.directory : rec_.dir; }
  ERQLError getSystemInfo(std::string& machineType, std::uint16_t& os, std::uint16_t& arch) override {
    rec_.calls.push_back("getSystemInfo");
    machineType = script_.machineType;
    os = script_.os;
    arch = script_.arch;
    return script_.systemInfo;
  }
  // The bool argument has no effect on the fake.
  ERQLError copyFilesToRemote(std::vector<std::string>& files, bool) override {
    rec_.calls.push_back("copy");
    rec_.copied = files;
    return script_.copy;
  }
  ERQLError execute(RemoteOutput* output, const std::string& command, int& exitCode) override {
    rec_.calls.push_back("execute");
    rec_.command = command;
    // All scripted lines go to `output` before the exit code is set; `output` must be non-null
    // whenever outputLines is non-empty.
    for (const std::string& line : script_.outputLines) output->outputLine(line);
    exitCode = script_.exitCode;
    return script_.execute;
  }

 private:
  RemoteScript script_;
  RemoteRecording& rec_;
};

inline void installScriptedRemote(const RemoteScript& script, RemoteRecording& recording) {
  RemoteInterface::setFactory(
      [script, &recording](RemoteOutput*) { return std::make_unique<ScriptedRemote>(script, recording); });
}

}  // namespace ReHKB::testing
