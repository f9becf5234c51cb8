/*
 * Runs collector plugins in order into one in-memory CIM namespace and writes it out as CIM-XML,
 * plus whatever extra files the options ask for. MachinePlugins builds the plugin list and wraps
 * each host-fact source so its facts become instances. CollectSystemInformation picks a free base
 * name, lets RunPlugins fill the namespace and adds an ORXSG_ZPKCollection instance describing the
 * run. It then writes the main file, the HTML pages and the debug log, in that order. One TTrace
 * is passed through every step and reaches disk only at the end, so the log also records a
 * failure.
 */
#include "platform/zpkcimdata/collector.h"

#include <chrono>
#include <cstdio>

#include <sstream>

#include "platform/zpkcimdata/cim_sources.h"
#include "platform/zpkcimdata/collected_namespace.h"
#include "platform/gziptext/gzip_text.h"
#include "platform/zpkcimdata/host_facts.h"
#include "platform/zpkcimdata/html_pages.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkxmlwrite/xml_writer.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

const char* const kLogPrefix = "TCIMDataHelper::Collect() : ";

// The debug trace: kept for the debug log file and mirrored to the core log.
class TTrace {
 public:
  // Each line goes to the core logger at level 4 with this file's prefix. It is also kept here,
  // stamped with the local time, so the debug log holds the same lines.
  void operator()(const std::string& text) {
    TRootObject::GetCoreLogger()->Log(4, kLogPrefix + text);
    text_ += TOSSpecific::GetLocalTime().ToString() + " " + text + "\n";
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string Path(const std::string& dir, const std::string& name) {
  return dir + TOSSpecific::kFileSeparator + name;
}

// The whole document is built in memory, gzip-compressed unless uncompressed is set, then written
// atomically; the caller's path must carry the matching suffix.
void WriteXML(const std::string& path, const std::shared_ptr<ICIMNamespace>& collected,
              bool uncompressed) {
  std::ostringstream xml;
  TXMLWriter(xml).WriteNamespace(collected);
  TOSSpecific::WriteFileAtomic(path, uncompressed ? xml.str() : GzipCompress(xml.str()));
}

// Zero-pads so dump names sort in plugin order: 3 gives "03", 12 gives "12", and 100 or more keeps
// all its digits.
std::string TwoDigits(size_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

std::vector<TCollectorPlugin> MachinePlugins(const std::string& hostRoot,
                                             const std::string& moduleDir) {
  std::vector<TCollectorPlugin> plugins;
  for (auto& source : CIMNamespaceSources(moduleDir)) plugins.push_back({source.name, source.run});
  for (auto& source : HostFactSources(hostRoot)) {
    // The init-capture copies the source's function into the plugin, so the plugin stays usable
    // after the source list is gone; the facts it returns become instances of the target
    // namespace.
    plugins.push_back({source.name, [run = source.run](const std::shared_ptr<ICIMNamespace>& target) {
                         return AddCollectedInstances(target, run());
                       }});
  }
  return plugins;
}

TCollectedData GatherInstances(const std::vector<TCollectorPlugin>& plugins) {
  auto collected = NewCollectionNamespace();
  for (const auto& plugin : plugins) {
    try {
      // A plugin that throws may already have added instances, and those stay in the namespace;
      // only std::exception is caught, anything else leaves this function.
      plugin.run(collected);
    } catch (const std::exception& e) {
      TRootObject::GetCoreLogger()->Log(1, kLogPrefix + plugin.name + " failed: " + e.what());
    }
  }
  return InstancesOf(collected);
}

TCollectOptions TCollectOptions::FromWords(const std::vector<std::string>& words) {
  TCollectOptions options;
  for (const auto& word : words) {
    // Words match exactly and case-sensitively; a repeated word sets the same flag again, and an
    // unknown one is kept for the caller to report.
    if (word == "x") options.uncompressed = true;
    else if (word == "v") options.html = true;
    else if (word == "dumpxml") options.dumpXML = true;
    else if (word == "debug") options.debug = true;
    else options.ignored.push_back(word);
  }
  return options;
}

std::string TCollectOptions::Text() const {
  std::string text;
  // The order comes from the calls below, not from the input: options read from {"debug","x"} give
  // "x,debug", and with nothing set the text is empty.
  auto add = [&](bool on, const char* word) {
    if (on) text += (text.empty() ? "" : ",") + std::string(word);
  };
  add(uncompressed, "x");
  add(html, "v");
  add(dumpXML, "dumpxml");
  add(debug, "debug");
  return text;
}

bool CreateDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  // Each prefix ending before a '/' is created in turn and its result ignored. The search starts
  // at index 1 so a leading '/' gives no empty prefix. For "/a/b/c" this creates "/a" and "/a/b",
  // then the final call on "/a/b/c" decides the result.
  for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
    TOSSpecific::CreateDir(dir.substr(0, at));
  }
  return TOSSpecific::CreateDir(dir);
}

namespace {

// The first of `stem`, `stem`_2, `stem`_3, ... that names no result in `outputDir`:
// two collections within one second keep both results.
std::string UnusedBase(const std::string& outputDir, const std::string& stem) {
  std::string base = stem;
  // A base counts as taken if the main file in either form, the dump folder or the HTML folder
  // exists, whatever options this run has; the second try is stem_2.
  for (int n = 2; TOSSpecific::FileExists(Path(outputDir, base + ".xml.gz")) ||
                  TOSSpecific::FileExists(Path(outputDir, base + ".xml")) ||
                  TOSSpecific::DirExists(Path(outputDir, base + "_dump")) ||
                  TOSSpecific::DirExists(Path(outputDir, base + "_html"));
       ++n) {
    base = stem + "_" + std::to_string(n);
  }
  return base;
}

// Runs each plugin into outcome.collected (a failed one is said and
// skipped), with dumpxml writing what was collected after each; the names
// of the plugins that succeeded, comma-separated.
std::string RunPlugins(const std::vector<TCollectorPlugin>& plugins, const TCollectOptions& options,
                       const std::string& dumpDir, const std::string& xmlSuffix,
                       TCollectOutcome& outcome, TTrace& trace, std::ostream& console) {
  std::string pluginNames;
  size_t number = 0;
  for (const auto& plugin : plugins) {
    // Counted before the plugin runs, so a failed plugin still uses its number and later dumps
    // keep their places.
    ++number;
    trace("plugin " + plugin.name + " starts");
    auto begin = std::chrono::steady_clock::now();
    try {
      size_t found = plugin.run(outcome.collected);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - begin).count();
      trace("plugin " + plugin.name + ": " + std::to_string(found) + " instances in " +
            std::to_string(ms) + " ms");
      console << "  " << plugin.name << ": " << found << " instance(s)\n";
      pluginNames += (pluginNames.empty() ? "" : ",") + plugin.name;
    } catch (const std::exception& e) {
      trace("plugin " + plugin.name + " failed: " + e.what());
      TRootObject::GetCoreLogger()->Log(1, kLogPrefix + plugin.name + " failed: " + e.what());
      console << "  " << plugin.name << ": failed (" << e.what() << ")\n";
    }
    // The dump is the whole namespace so far, not just this plugin's part, and it is written even
    // when the plugin failed.
    if (options.dumpXML) {
      std::string dump = Path(dumpDir, TwoDigits(number) + "_" + plugin.name + xmlSuffix);
      WriteXML(dump, outcome.collected, options.uncompressed);
      trace("wrote " + dump);
    }
  }
  return pluginNames;
}

void WriteHTMLPages(const std::string& htmlDir, TCollectOutcome& outcome, TTrace& trace) {
  // Throwing lets CollectSystemInformation's catch mark the collection failed; the pages come from
  // outcome.data, which must already be filled.
  if (!CreateDirectories(htmlDir)) {
    throw TZPKException(TZPKStatusCode::kFileError, "cannot create " + htmlDir);
  }
  for (const auto& [name, page] : HTMLPages(outcome.data)) {
    TOSSpecific::WriteFileAtomic(Path(htmlDir, name), page);
  }
  outcome.written.push_back(htmlDir);
  trace("wrote the HTML pages in " + htmlDir);
}

// The debug option's trace file; a failure to write it fails the collection.
void WriteDebugLog(const std::string& log, const TTrace& trace, TCollectOutcome& outcome) {
  try {
    TOSSpecific::WriteFileAtomic(log, trace.Text());
    outcome.written.push_back(log);
  } catch (const TZPKException& e) {
    // Only the first error message is kept: an earlier failure keeps its text, and this one only
    // clears ok.
    if (outcome.ok) outcome.error = e.what();
    outcome.ok = false;
  }
}

}  // namespace

TCollectOutcome CollectSystemInformation(const std::vector<TCollectorPlugin>& plugins,
                                         const TCollectOptions& options,
                                         const std::string& outputDir, std::ostream& console) {
  TCollectOutcome outcome;
  TTrace trace;
  trace("options: " + (options.Text().empty() ? std::string("none") : options.Text()));
  for (const auto& word : options.ignored) trace("ignored unknown option \"" + word + "\"");

  // Returns before anything is written: no debug log, no namespace, and ok stays false.
  if (!CreateDirectories(outputDir)) {
    outcome.error = "cannot create the output directory " + outputDir;
    return outcome;
  }
  // The stamp is the first 14 characters of the local time text; UnusedBase appends _2, _3, ...
  // when that base is already in use.
  const std::string base =
      UnusedBase(outputDir, "ZPK_" + TOSSpecific::GetMachineType() + "_" +
                                TOSSpecific::GetLocalTime().ToString().substr(0, 14));
  const std::string xmlSuffix = options.uncompressed ? ".xml" : ".xml.gz";
  const std::string dumpDir = Path(outputDir, base + "_dump");
  trace("output: " + Path(outputDir, base));

  console << "Collecting System Information...\n";
  try {
    // Created before any plugin runs, because RunPlugins writes into it after each plugin.
    if (options.dumpXML && !CreateDirectories(dumpDir)) {
      throw TZPKException(TZPKStatusCode::kFileError, "cannot create " + dumpDir);
    }
    outcome.collected = NewCollectionNamespace();
    const std::string pluginNames =
        RunPlugins(plugins, options, dumpDir, xmlSuffix, outcome, trace, console);
    if (options.dumpXML) outcome.written.push_back(dumpDir);

    // Added after the plugins, so no dump contains it, but before the text view and the main file,
    // so both do.
    TCollectedInstance run{"ORXSG_ZPKCollection", {}};
    run.Add("Name", base);
    run.Add("CollectionTime", TOSSpecific::GetLocalTime().ToString(), "datetime");
    run.Add("Options", options.Text());
    run.Add("Plugins", pluginNames);
    AddCollectedInstances(outcome.collected, {run});
    // The text view is taken only after the collection instance is added; the HTML pages are built
    // from it.
    outcome.data = InstancesOf(outcome.collected);

    // dataFile is set before the write, while written gains the file only after the write has
    // finished.
    outcome.dataFile = Path(outputDir, base + xmlSuffix);
    WriteXML(outcome.dataFile, outcome.collected, options.uncompressed);
    outcome.written.push_back(outcome.dataFile);
    trace("wrote " + outcome.dataFile);

    if (options.html) WriteHTMLPages(Path(outputDir, base + "_html"), outcome, trace);
    // Reached only when every step above succeeded; any std::exception lands in the catch, which
    // keeps its message and traces it.
    outcome.ok = true;
  } catch (const std::exception& e) {
    outcome.error = e.what();
    trace(std::string("failed: ") + e.what());
  }
  // Written last and even after a failure, so the log ends with the failure line.
  if (options.debug) WriteDebugLog(Path(outputDir, base + "_debug.log"), trace, outcome);
  return outcome;
}

}  // namespace NORXZPK20
