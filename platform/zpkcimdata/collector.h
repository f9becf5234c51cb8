#pragma once
// One collection of system information into an output directory: the
// CIM-XML of a namespace that the collector plugins fill.
//   default   <base>.xml.gz          the CIM-XML of every collected instance, gzip
//   x         <base>.xml             the same, not compressed (every XML file)
//   v         <base>_html/           index.html and one page per class
//   dumpxml   <base>_dump/NN_<plugin>.xml.gz   what was collected so far, after each plugin
//   debug     <base>_debug.log       a trace of the collection
// <base> is "ZPK_" + machine type + "_" + local time (yyyymmddhhmmss). Every
// file is written complete or not at all.

#include <ostream>
#include <string>
#include <vector>

#include <functional>
#include <memory>

#include "platform/zpkcimdata/collected_data.h"
#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

// One step of a collection: adds what it gathers to the collection's
// namespace and returns the number of instances it added; may throw.
struct TCollectorPlugin {
  std::string name;
  std::function<size_t(const std::shared_ptr<ICIMNamespace>& target)> run;
};

// The steps that gather this machine: the CIM data that the provider modules
// of `moduleDir` serve ("plugin", "cmpi"), then the host facts read below
// `hostRoot` ("system", "os", "processor", "memory", "disk", "network").
std::vector<TCollectorPlugin> MachinePlugins(const std::string& hostRoot,
                                             const std::string& moduleDir);

struct TCollectOptions {
  bool uncompressed = false;  // x
  bool html = false;          // v
  bool dumpXML = false;       // dumpxml
  bool debug = false;         // debug
  std::vector<std::string> ignored;  // words that are none of these

  static TCollectOptions FromWords(const std::vector<std::string>& words);
  std::string Text() const;  // the recognised options, comma-separated
};

struct TCollectOutcome {
  bool ok = false;
  std::shared_ptr<ICIMNamespace> collected;  // every collected class and instance
  TCollectedData data;                       // the same instances as text
  std::string dataFile;              // the main XML file, when written
  std::vector<std::string> written;  // every file and folder written
  std::string error;
};

// Runs the plugins in order into a new namespace, writes it as CIM-XML with
// the files the options ask for, and reports progress on `console`. A plugin
// that fails is reported and left out.
TCollectOutcome CollectSystemInformation(const std::vector<TCollectorPlugin>& plugins,
                                         const TCollectOptions& options,
                                         const std::string& outputDir, std::ostream& console);

// The instances the plugins gather, without writing anything; a plugin that
// fails is logged and left out.
TCollectedData GatherInstances(const std::vector<TCollectorPlugin>& plugins);

// Creates `dir` and its missing parents; false when it is not a directory afterwards.
bool CreateDirectories(const std::string& dir);

}  // namespace NORXZPK20
