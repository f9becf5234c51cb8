// The comparison step over a container namespace with update instances and
// hand-made association records, with a console-thread stand-in whose posts
// the tests read.
#include "comparison/comparison_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "comparison/testing/test_records.h"
#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "inventory/system_info.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkcore/root_object.h"

using namespace NORXZPK20;

namespace {

using Props = std::map<std::string, std::string>;

struct Post {
  int kind;
  std::string text;
  int code;
  Menu* menu;
  Data* data;
};

// Gives the record prepared for each update's identificationCode.
class FakeSource : public AssociationSource {
 public:
  // Holds the fixture's byId map by reference, so records added by Update after construction are
  // still found. templatesLoad is what LoadTemplateFiles reports; false drives the template
  // failure case.
  FakeSource(std::map<std::string, Association*>& records, bool templatesLoad)
      : records_(records), templatesLoad_(templatesLoad) {}
  bool LoadTemplateFiles() override { return templatesLoad_; }
  Association* GenAssociation(const std::shared_ptr<ICIMInstance>& update) override {
    // Looks up the record by the instance's identificationCode. map::at throws std::out_of_range
    // for an instance that no Update call prepared, so every instance in the container needs a
    // matching record.
    return records_.at(update->GetProperty("identificationCode")->GetValue().ToString(10));
  }

 private:
  std::map<std::string, Association*>& records_;
  bool templatesLoad_;
};

class ComparisonStep : public ::testing::Test {
 protected:
  // Declares identificationCode and updateSelection as string properties before any instance is
  // made, then builds the default configuration with the plain compare command.
  void SetUp() override {
    container = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
        {}, 0, "root/container");
    updateClass = container->AllocateClass("ORXTAM_SystemUpdateElement", "");
    updateClass->AddPropertyDecl("identificationCode", kCIMString);
    updateClass->AddPropertyDecl("updateSelection", kCIMString);
    Configure({"compare"});
  }

  void Configure(std::vector<std::string> arguments) {
    ControllerOptionList options = ComparisonController::getCommandOptions();
    // Appends the "-n"/"--new" pair, with an empty value, to the controller's own options; the
    // options test passes -n through it.
    options.insert(options.end(), {{"-n", ""}, {"--new", ""}});
    config = ControllerHarness::Configuration(arguments, {options});
    // These machine values feed the header the XML test expects. SystemInfo is built over the
    // fixture's container, and Run checks that this is the namespace the controller hands to its
    // source factory.
    config->setLogDir(work.path() + "/");
    config->setMTM("79791AX");
    config->setOSId(203);
    config->setArchitecture(2);
    config->setSystemInfo(SystemInfo::Create(container, nullptr));
    ui = std::make_unique<IUIThread>();
  }

  // An update instance in the container and the record the factory gives for it.
  Association* Update(const std::string& id, Props props, const std::string& updateSelection = "") {
    // Each call stores one instance in the container and one record keyed by id. Calling it again
    // with the same id overwrites the earlier byId entry.
    auto instance = updateClass->AllocateInstance();
    instance->SetProperty("identificationCode", id);
    // updateSelection stays unset unless given, as with "always" in the report test and "never" in
    // the options test.
    if (!updateSelection.empty()) instance->SetProperty("updateSelection", updateSelection);
    container->ModifyInstance(instance);
    // PkgName is always overwritten with the id, which is what Ids reads back. emplace leaves a
    // caller's Name alone, so "ipmi" keeps "IPMI driver" while the others get "Update <id>".
    props["PkgName"] = id;
    props.emplace("Name", "Update " + id);
    Association* record = records.Make(props);
    byId[id] = record;
    return record;
  }

  // Starts a controller whose source factory asserts it received the fixture's container and
  // returns a FakeSource over byId. Start must return 0, and the controller is returned so its
  // records and selection list can be inspected.
  std::unique_ptr<ComparisonController> Run(bool templatesLoad = true) {
    auto controller = std::make_unique<ComparisonController>(
        [this, templatesLoad](std::shared_ptr<ICIMNamespace> ns, configurationModel*) {
          EXPECT_EQ(ns, container);
          return std::make_unique<FakeSource>(byId, templatesLoad);
        });
    controller->setConfigurationModel(config.get());
    controller->setUIThread(ui.get());
    EXPECT_EQ(controller->Start(), 0);
    return controller;
  }

  std::vector<Post> TakePosts() {
    std::vector<Post> posts;
    for (const auto& m : ControllerHarness::TakeMessages(*ui)) {
      posts.push_back({m->getKind(), m->getText(), m->getReturnCode(), m->getArg(), m->getData()});
    }
    return posts;
  }

  std::string LogText() { return harness.LogText(); }

  // PkgName holds the id that Update stored, so this turns a record list into the ids the
  // expectations are written with.
  static std::vector<std::string> Ids(const std::vector<Association*>& list) {
    std::vector<std::string> ids;
    for (const Association* r : list) ids.push_back(r->getProperty("PkgName"));
    return ids;
  }

  // co_result.xml is looked for in the log directory that Configure set.
  std::string ResultFile() const { return work.path() + "/co_result.xml"; }

  // harness is declared before work, and members are initialised in declaration order, so work
  // binds to an already constructed harness.work. Reordering these two would bind it to an
  // unconstructed object.
  ControllerHarness harness{"comparison_step"};
  TempDir& work = harness.work;
  std::shared_ptr<ICIMNamespace> container;
  std::shared_ptr<ICIMClass> updateClass;
  std::unique_ptr<configurationModel> config;
  std::unique_ptr<IUIThread> ui;
  TestRecords records;
  // The pointers that records.Make returned, keyed by id. FakeSource reads this map by reference.
  std::map<std::string, Association*> byId;
};

// The expected order puts detected (Order 120) before drv (199), while fw-low, with the same Order
// and Type, lands after drv; the difference is detected's InvVersion. ipmi, whose Name keeps it
// off 199, falls between bmc and fw-high. late and tie share Order 500 and keep their insertion
// order.
TEST_F(ComparisonStep, OrdersRecordsAndPostsTheListThenKeepsTheChosenOnes) {
  Update("late", {{"Order", "500"}, {"QLPKVersion", "2"}, {"InvVersion", "1"}});
  Update("none", {{"QLPKVersion", "2"}, {"InvVersion", "2"}});  // no Order: 0
  Update("fw-low", {{"Order", "120"}, {"Type", "1"}, {"QLPKVersion", "2"}});        // -> 300
  Update("fw-high", {{"Order", "450"}, {"Type", "1"}, {"QLPKVersion", "2"}});       // keeps 450
  Update("bmc", {{"Order", "10"}, {"Category", "BMC/H8 "}, {"QLPKVersion", "2"}});  // -> 350
  Update("drv", {{"Order", "400"}, {"Type", "3"}, {"QLPKVersion", "2"}});           // -> 199
  Update("ipmi", {{"Order", "400"}, {"Type", "3"}, {"Name", "IPMI driver"}, {"QLPKVersion", "2"}});
  Update("detected", {{"Order", "120"}, {"Type", "1"}, {"QLPKVersion", "2"}, {"InvVersion", "3"}});
  Update("tie", {{"Order", "500"}, {"QLPKVersion", "2"}, {"InvVersion", "3"}});

  auto controller = Run();
  EXPECT_EQ(Ids(controller->getRecords()),
            (std::vector<std::string>{"none", "detected", "drv", "fw-low", "bmc", "ipmi", "fw-high",
                                      "late", "tie"}));
  // Two posts: the "Comparing Updates " line, then the menu post that carries the selection list
  // itself.
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].kind, UIMessage::kPrint);
  EXPECT_EQ(posts[0].text, "Comparing Updates ");
  EXPECT_EQ(posts[1].kind, UIMessage::kShowMenu);
  ListMenu* list = controller->getSelectionList();
  ASSERT_EQ(posts[1].menu, list);
  EXPECT_EQ(list->getTitle(),
            "Select the updates (Note: To maximize this window, click the Maximize icon)");
  // Rows follow getRecords one to one, with field 3 of each row's first line holding the id. Left
  // unticked are none (InvVersion equals QLPKVersion) and detected and tie (InvVersion 3, above
  // 2). Ticked are late (back-level) and every update with no InvVersion.
  ASSERT_EQ(list->getItemCount(), 9u);
  std::vector<bool> selected;
  for (size_t i = 0; i < list->getItemCount(); ++i) {
    EXPECT_EQ(list->getItemField(i, 0, 3).second, Ids(controller->getRecords())[i]);
    selected.push_back(list->isSelected(i));
  }
  EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true, true, true, true, true, false}));
  EXPECT_NE(LogText().find("[2] ComparisonController::RunCompare() : Selecting the Updates"),
            std::string::npos);

  // The user deselects "drv" and selects "none".
  list->setSelected(2, false);
  // Unticks drv and ticks none before onInput. The selection lands in SystemInfo in list order,
  // without drv and still without tie, and is followed by a single kFinished post with the text
  // "\n".
  list->setSelected(0, true);
  controller->onInput(list);
  EXPECT_EQ(Ids(config->getSystemInfo()->selected),
            (std::vector<std::string>{"none", "fw-low", "bmc", "ipmi", "fw-high", "late"}));
  posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, UIMessage::kFinished);
  EXPECT_EQ(posts[0].text, "\n");
}

// With update -r, nothing is offered for selection. There is one kShowData post per row, the first
// starting with an extra line break and each giving its row's reason. SystemInfo's selection stays
// empty, and the log lists the reasons.
TEST_F(ComparisonStep, ReportPostsOneLinePerRowAndSelectsNothing) {
  Configure({"update", "-r"});
  Update("a", {{"Order", "1"}, {"QLPKVersion", "2"}, {"InvVersion", "1"}});
  // b's InvVersion equals its QLPKVersion; both its row and the log give updateSelection "always"
  // as the reason it is selected.
  Update("b", {{"Order", "2"}, {"QLPKVersion", "2"}, {"InvVersion", "2"}}, "always");
  auto controller = Run();
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[1].kind, UIMessage::kShowData);
  EXPECT_EQ(static_cast<TextData*>(posts[1].data)->getDetail(),
            "\na, Update a, Update selected, Installed version is back-level\n");
  EXPECT_EQ(static_cast<TextData*>(posts[2].data)->getDetail(),
            "b, Update b, Update selected, updateSelection in XML set to always\n");
  EXPECT_EQ(posts[3].kind, UIMessage::kFinished);
  EXPECT_EQ(posts[3].text, "");
  EXPECT_TRUE(config->getSystemInfo()->selected.empty());
  std::string log = LogText();
  EXPECT_NE(log.find("[2] Selections:\n"), std::string::npos);
  EXPECT_NE(log.find("[2] b is selected because its updateSelection is 'always'."), std::string::npos);
}

// Both commands write the result file over a stale one. Only update goes on to show the list;
// compare finishes after writing.
TEST_F(ComparisonStep, XmlWritesTheResultFileAndPostsTheListOnlyForUpdate) {
  Update("a", {{"QLPKVersion", "2"}, {"InvVersion", "1"}, {"Severity", "High & low"}});
  for (const char* command : {"compare", "update"}) {
    Configure({command, "--xml"});
    // Writing a stale file first means the header check proves this run rewrote the file.
    std::ofstream(ResultFile()) << "stale";
    Run();
    std::string xml = ReadFile(ResultFile());
    // rfind with position 0 can only match at the start, so this asserts that the file begins with
    // the header.
    EXPECT_EQ(xml.rfind("<COMPARISON>\n\t<CONTENT>\n\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>", 0), 0u) << xml;
    EXPECT_NE(xml.find("<SEVERITY>High &amp; low</SEVERITY>"), std::string::npos);
    // a is back-level (InvVersion 1 under QLPKVersion 2), so it is written as selected, and the &
    // in its Severity is escaped.
    EXPECT_NE(xml.find("<SELECTED>1</SELECTED>"), std::string::npos);
    std::vector<Post> posts = TakePosts();
    ASSERT_EQ(posts.size(), 2u) << command;
    EXPECT_EQ(posts[1].kind, std::string(command) == "update" ? UIMessage::kShowMenu : UIMessage::kFinished);
  }
  std::string log = LogText();
  EXPECT_NE(log.find("[2] Initial Selection\n"), std::string::npos);
  EXPECT_NE(log.find("[2] Machine Type: 7979 OS: RHEL 5 Arch: 64 bit\n"), std::string::npos);
  EXPECT_NE(log.find("[2] Select:    Yes\n"), std::string::npos);
}

// Runs once without and once with -x over a container with no updates. Both runs print the
// no-match message and finish without a selection list, but the finished text differs.
TEST_F(ComparisonStep, NoUpdatesEndsTheStepWithoutListOrFile) {
  for (bool xml : {false, true}) {
    Configure(xml ? std::vector<std::string>{"compare", "-x"} : std::vector<std::string>{"compare"});
    std::ofstream(ResultFile()) << "stale";
    auto controller = Run();
    std::vector<Post> posts = TakePosts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[1].kind, UIMessage::kPrint);
    EXPECT_EQ(posts[1].text, "No updates matched your system's configuration.");
    EXPECT_EQ(posts[2].kind, UIMessage::kFinished);
    EXPECT_EQ(posts[2].text, xml ? "No updates matched your system's configuration." : "\n");
    EXPECT_EQ(controller->getSelectionList(), nullptr);
    // With -x an earlier run's result never survives a run that wrote none.
    EXPECT_EQ(std::filesystem::exists(ResultFile()), !xml);
  }
}

// Each case reconfigures, adds one update and then breaks one precondition. Every case must end
// with kFinishedWithErrors and code 40 and log its own reason; Start's return value is not checked
// here.
TEST_F(ComparisonStep, FailuresEndTheStepWithComparisonError) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool templatesLoad;
    const char* logged;
  } cases[] = {
      {"templates", [] {}, false, "[0] No template files could be loaded."},
      {"no update class", [this] { container->ClearInstances(); Configure({"compare"});
         // Clears the container, reconfigures, and points SystemInfo at a fresh root/empty
         // namespace, which has no ORXTAM_SystemUpdateElement class for the comparison to look up.
         config->setSystemInfo(SystemInfo::Create(
             TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
                 {}, 0, "root/empty"), nullptr)); },
       true, "[0] ComparisonController::RunCompare() : failed to GetClass'ORXTAM_SystemUpdateElement'."},
      {"no SystemInfo", [this] { config->setSystemInfo(nullptr); }, true,
       "[0] ComparisonController::Start() : no container namespace to compare with."},
  };
  for (const Case& c : cases) {
    Configure({"compare"});
    // Each case gets a distinct id, so byId, which keeps growing across cases, gives each update
    // its own record.
    Update(std::string("u-") + c.what, {{"QLPKVersion", "1"}});
    c.prepare();
    // This factory accepts any namespace, since the cases hand the controller a namespace other
    // than the container, or none. c is captured by reference and used only while this iteration's
    // controller lives.
    auto controller = std::make_unique<ComparisonController>(
        [this, &c](std::shared_ptr<ICIMNamespace>, configurationModel*) {
          return std::make_unique<FakeSource>(byId, c.templatesLoad);
        });
    controller->setConfigurationModel(config.get());
    controller->setUIThread(ui.get());
    controller->Start();
    std::vector<Post> posts = TakePosts();
    ASSERT_EQ(posts.size(), 2u) << c.what;
    EXPECT_EQ(posts[1].kind, UIMessage::kFinishedWithErrors) << c.what;
    EXPECT_EQ(posts[1].code, 40) << c.what;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.what;
  }
}

// On a two-node system with MTM 0463AB1, MultiNodeAware "True" is dropped while lowercase "true"
// is kept, and SingleNodeOnly "True" is dropped. Each drop posts its own message, and the
// MultiNodeAware drop is also logged.
TEST_F(ComparisonStep, MultiNodeFilterDropsRecordsWithTheirMessages) {
  config->setMTM("0463AB1");
  config->setNodeCount(2);
  Update("aware", {{"MultiNodeAware", "True"}});
  Update("aware-lower", {{"MultiNodeAware", "true"}});
  Update("single", {{"SingleNodeOnly", "True"}});
  auto controller = Run();
  EXPECT_EQ(Ids(controller->getRecords()), (std::vector<std::string>{"aware-lower"}));
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[1].text, "\naware ignored because this system does not support single-node updates.\n");
  EXPECT_EQ(posts[2].text,
            "\nsingle ignored because this update is single-node only and this is a multi-node system.\n");
  std::string log = LogText();
  EXPECT_NE(log.find("[2] aware excluded because the local system is a multi-node 0463\n"),
            std::string::npos);

  // On a single node both flags are ignored.
  config->setNodeCount(1);
  EXPECT_EQ(Run()->getRecords().size(), 3u);
}

// Three updates: back is back-level with updateSelection "never", undetected has InvVersion 0, and
// newer has an InvVersion above its QLPKVersion. Against the plain compare reasons 5, 1 and 4, -n
// changes back to 1, -s newer changes newer to 7, --select=all makes all three 7, and
// --ignore-undetected=all drops undetected.
TEST_F(ComparisonStep, OptionsChangeReasonsAndRows) {
  Update("back", {{"Order", "1"}, {"QLPKVersion", "2"}, {"InvVersion", "1"}}, "never");
  Update("undetected", {{"Order", "2"}, {"QLPKVersion", "2"}, {"InvVersion", "0"}});
  Update("newer", {{"Order", "3"}, {"QLPKVersion", "2"}, {"InvVersion", "3"}});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;
    std::vector<std::string> reasons;
  } cases[] = {
      {{"compare"}, {"back", "undetected", "newer"}, {"5", "1", "4"}},
      {{"compare", "-n"}, {"back", "undetected", "newer"}, {"1", "1", "4"}},
      {{"compare", "-s", "newer"}, {"back", "undetected", "newer"}, {"5", "1", "7"}},
      {{"compare", "--select=all"}, {"back", "undetected", "newer"}, {"7", "7", "7"}},
      {{"compare", "--ignore-undetected=all"}, {"back", "newer"}, {"5", "4"}},
  };
  for (const Case& c : cases) {
    Configure(c.args);
    auto controller = Run();
    EXPECT_EQ(Ids(controller->getRecords()), c.rows) << c.args.back();
    std::vector<std::string> reasons;
    for (const Association* r : controller->getRecords()) reasons.push_back(r->getProperty("selectionReason"));
    EXPECT_EQ(reasons, c.reasons) << c.args.back();
    ListMenu* list = controller->getSelectionList();
    // The list rows match the records one to one, also after a row has been dropped.
    ASSERT_EQ(list->getItemCount(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(list->getItemField(i, 0, 3).second, c.rows[i]);
    TakePosts();
  }
}

// d (-5) comes first. b ("abc") and e (no Order) follow in input order, and c (" 20x") follows a
// ("20") in input order. This is what a stable sort gives when the unparsable and missing values
// compare alike and " 20x" compares like 20.
TEST(ComparisonSort, StableByOrderValue) {
  TestRecords records;
  std::vector<Association*> list = {records.Make({{"Order", "20"}, {"PkgName", "a"}}),
                                    records.Make({{"Order", "abc"}, {"PkgName", "b"}}),
                                    records.Make({{"Order", " 20x"}, {"PkgName", "c"}}),
                                    records.Make({{"Order", "-5"}, {"PkgName", "d"}}),
                                    records.Make({{"PkgName", "e"}})};
  std::vector<std::string> ids;
  for (Association* r : ComparisonController::sortByOrder(list)) ids.push_back(r->getProperty("PkgName"));
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "e", "a", "c"}));
}

}  // namespace
