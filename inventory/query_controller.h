#pragma once
// Controller 2: loads the update pack's update XML into the container
// namespace beside the inventory and removes, filter after filter, every
// update that does not apply to this machine or to the options. What is
// left as ORXTAM_SystemUpdateElement instances are the candidates of the
// comparison. The remote step runs a second instance on its own namespace.
//
// The operations live in one file per concept: the step and its options
// (query_step.cc), loading (query_loading.cc), the applicability and option
// filters (query_filters.cc), supersede chains and duplicates
// (query_supersede.cc), driver-file entries and the exceptions file
// (query_driver_files.cc).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"
#include "inventory/supersede_chains.h"
#include "inventory/update_exceptions.h"
#include "inventory/update_id_table.h"
#include "platform/zpkcore/cim_property_index.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/logger.h"

class TextArena;

class QueryController : public QLXController {
 public:
  using Instance = std::shared_ptr<NORXZPK20::ICIMInstance>;

  // Update types of -F and -D; 0 keeps firmware and drivers.
  static constexpr int kAllUpdates = 0;
  static constexpr int kFirmwareOnly = 1;
  static constexpr int kDriversOnly = 3;

  QueryController();

  // ---- the step (query_step.cc)
  // The query step: runs the query on the run's container and posts the result.
  int Start() override;
  // Loads and filters; 0, or the return code of the first failing step.
  int runQuery(std::uint16_t osId, const std::string& machineType, std::uint16_t architecture);
  // Replaces the namespace; a null one leaves the current one in place.
  void setNamespace(std::shared_ptr<NORXZPK20::ICIMNamespace> ns);
  // The file names the remaining updates need on a remote machine.
  std::vector<std::string> getUpdateFiles();
  // "QueryController::" + method + " : " + text at level 2.
  void log(const std::string& method, const std::string& text);
  static ControllerOptionList getCommandOptions();
  // Reads the query options; 0, or 10 after the option's message.
  int readQueryOptions();

  // ---- loading (query_loading.cc)
  // Keeps the file list, parses the descriptor (or "header.xml") and takes it
  // off the list; false when that parse fails.
  bool loadUpdateFiles(const std::vector<std::string>& files, bool latest);
  // Parses one CIM-XML file into the namespace; throws TZPKException.
  void populateFromFile(const std::string& path);
  // Parses the remaining files; returns those without an update id.
  std::vector<std::string> loadUpdateXmlFiles(bool quiet);
  // The update id of an update file by a line scan; "" when it has none.
  static std::string getIdentificationCode(const std::string& path);
  void rebuildIdTable();
  // Every ORXTAM_SystemUpdateElement instance; throws when the class is missing.
  std::vector<Instance> getUpdateElements();
  // A property's text; "" when the property is null or the class lacks it.
  std::string getPropertyString(const Instance& instance, const std::string& name);
  void logSchemaVersion();

  // ---- applicability and option filters (query_filters.cc)
  void filterGkp();
  int filterNoQlpk();
  bool filter(const std::string& machineType, std::uint16_t osId, std::uint16_t architecture);
  int filterIncluded(const std::vector<std::string>& ids);
  int filterExcluded(const std::vector<std::string>& ids);
  void filterUpdateType(int updateType);
  bool isWantedType(const Instance& instance, int updateType);
  void applyNewOption();
  std::string getLocalDir() const;
  // Each id followed by one blank.
  static std::string joinIds(const std::vector<std::string>& ids);
  // Index of the first occurrence; -1 when absent or when pattern is not
  // strictly shorter than text.
  static int findSubstringIndex(std::string_view text, std::string_view pattern);

  // ---- supersede chains and duplicates (query_supersede.cc)
  bool filterSupersedence();
  bool filterSupersed();
  bool filterDriverFiles();
  // Positive when a is newer than b.
  int compareUpdateVersions(const Instance& a, const Instance& b);
  std::string extractDottedVersion(const std::string& text);

  // ---- driver-file entries and the exceptions file (query_driver_files.cc)
  std::vector<std::string> getDriverFiles(const Instance& instance);
  bool isSameDriver(const Instance& u, const Instance& k);
  // The exceptions of ./exceptions.upd; throws TZPKException when it cannot be read.
  std::vector<UpdateException> parseExceptionsFile();
  // The id list of the first exception that applies to the update.
  std::vector<std::string> getExceptionIds(const Instance& instance);
  void removeDriverFileEntry(std::uint16_t osId, std::uint16_t architecture);

  // The update-id table: the ids of the loaded updates and their included marks.
  const UpdateIdTable& getIdTable() const { return idTable_; }
  bool isIncluded(const std::string& id) const;

 private:
  // Deletes a duplicate that goes and keeps its id in the table.
  void dropDuplicate(const Instance& instance, const std::string& id);
  // Parses an update file; on failure removes what it left of the update `id`.
  void populateUpdateFile(const std::string& path, const std::string& id);
  void deleteUpdatesWithId(const std::string& id);
  // A property of an update, read without copying its value; null when the
  // class does not declare it. A value read in place lives as long as the
  // instance the caller holds.
  class HeldValue {
   public:
    HeldValue() = default;
    explicit HeldValue(std::shared_ptr<NORXZPK20::ICIMProperty> property) : property_(std::move(property)) {}
    explicit HeldValue(const NORXZPK20::TCIMValue* inPlace) : inPlace_(inPlace) {}
    const NORXZPK20::TCIMValue& value() const;
    // Whether the value lies in the instance, so that views into it live as
    // long as the instance rather than as this.
    bool inPlace() const { return inPlace_ != nullptr; }

   private:
    std::shared_ptr<NORXZPK20::ICIMProperty> property_;
    const NORXZPK20::TCIMValue* inPlace_ = nullptr;
  };
  HeldValue propertyValue(const Instance& instance, const std::string& name);
  // A property read from every update of one loop: its name is made once
  // and its declaration index found once per class. Use it only where no
  // class gains a declaration while it lives.
  using UpdateProperty = NORXZPK20::TCIMPropertyIndex;
  HeldValue propertyValue(const Instance& instance, UpdateProperty& property);
  // The value at declaration `index` of `decl`, the class of `instance`;
  // null when the class does not declare it (index -1).
  static HeldValue heldAt(const Instance& instance, const NORXZPK20::ICIMClass* decl, int index,
                          const std::string& name);
  // The properties the applicability filter reads from every update, and
  // the entries of the last OS and architecture lists that matched: equal
  // number arrays share one element list, so most updates reuse it. Lives
  // no longer than one pass, in which every update and its values live.
  struct OrderedListProperties {
    UpdateProperty machineTypes{"orderedMachineTypeList"};
    UpdateProperty oses{"orderedOSList"};
    UpdateProperty arches{"orderedOSArchitectureList"};
    UpdateProperty type{"type"};
    UpdateProperty name{"Name"};
    struct Matched {
      const std::vector<NORXZPK20::TCIMValue>* oses = nullptr;
      const std::vector<NORXZPK20::TCIMValue>* arches = nullptr;
      std::uint16_t osId = 0;
      std::uint16_t architecture = 0;
      std::vector<std::pair<size_t, std::uint64_t>> entries;  // entry index and its OS, in entry order
    };
    Matched matched[2];  // without and with the fuzzy OS match of firmware
    std::optional<bool> bootable;  // the environment, read once a pass
  };
  // Whether an entry of the ordered lists names the machine type, the OS
  // (fuzzily for Linux firmware) and the architecture.
  bool matchOrderedList(const Instance& instance, const std::string& machineType, std::uint16_t osId,
                        std::uint16_t architecture, bool fuzzyFirmwareOS, OrderedListProperties& properties);
  // getPropertyString without copying a text: a view into the value, which
  // `held` keeps, or into `scratch`.
  std::string_view propertyText(const Instance& instance, UpdateProperty& property, HeldValue& held,
                                std::string& scratch);
  // propertyText as a view that lives as long as the instance, or else as `texts`.
  std::string_view lastingText(const Instance& instance, UpdateProperty& property, TextArena& texts);
  // Appends the expanded driver-file entries of an update to `files`, as
  // views that live as long as the instance, or else as `texts`; logs when
  // the update has none.
  void readDriverFiles(const Instance& instance, UpdateProperty& property, TextArena& texts,
                       std::vector<std::string_view>& files);
  void post(const std::string& text);
  // Calls `visit` for each ORXTAM_SystemUpdateElement instance until it
  // returns false; throws when the class is missing.
  void forEachUpdateElement(const std::function<bool(const Instance&)>& visit);

  UpdateIdTable idTable_;
  // How many updates the last getUpdateElements found: the next list has
  // room for as many at once (the filters only ever remove updates).
  std::size_t updateCountHint_ = 0;
  std::shared_ptr<NORXZPK20::ICIMNamespace> namespace_;
  std::vector<std::string> files_;
  bool latest_ = false;
  bool new_ = false;
  bool noPack_ = false;
  int updateType_ = kAllUpdates;
  std::vector<std::string> includeIds_;
  std::vector<std::string> excludeIds_;
  std::vector<std::string> selectIds_;
  std::vector<std::string> osValues_;
  std::vector<std::string> forceIds_;
  NORXZPK20::ILogger* logger_;
};
